// ConvertHwp of a 20-page HWPX through the worker ("pdf" and "image"), with the engine in the
// program and in the document-engine child the program uses (a child per job), beside a floor:
// the same layout and export called directly, without the worker, the folders, the copies and
// Base64. Each round runs the floor and both figures one after the other, so a change in the
// machine's load falls on all of them alike.
//
//   build/documents/bench/hwp_convert_bench [rounds, best a multiple of three] [pdf|image]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "bench/rounds.h"
#include "documents/bench/convert_rig.h"
#include "documents/stitch_images.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"
#include "platform/child_hwp_automation.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrowan;

std::string twentyPages() {
  std::string body;
  for (int page = 0; page < 20; ++page) {
    body += std::string(R"(<hp:p pageBreak=")") + (page ? "1" : "0") + R"("><hp:run><hp:t>)" + std::to_string(page + 1) +
            "쪽 가정통신문</hp:t></hp:run></hp:p>";
    for (int i = 0; i < 12; ++i)
      body += "<hp:p><hp:run><hp:t>학생들의 안전한 등하교와 건강한 학교생활을 위하여 가정에서도 지도해 주시기 바랍니다. "
              "현장체험학습 일정과 준비물은 아래 표와 같습니다.</hp:t></hp:run></hp:p>";
    body += R"(<hp:p><hp:run><hp:tbl rowCnt="3" colCnt="2">)";
    for (int r = 0; r < 3; ++r)
      body += "<hp:tr><hp:tc><hp:subList><hp:p><hp:run><hp:t>항목 " + std::to_string(r) +
              "</hp:t></hp:run></hp:p></hp:subList></hp:tc><hp:tc><hp:subList><hp:p><hp:run><hp:t>준비물과 일정 안내</hp:t>"
              "</hp:run></hp:p></hp:subList></hp:tc></hp:tr>";
    body += "</hp:tbl></hp:run></hp:p>";
  }
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" +
                                     body + "</hs:sec>"}});
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename Work>
void timeInto(std::vector<double>& ms, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  ms.push_back(msSince(start));
}

double median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

void print(const char* what, const std::vector<double>& ms, const std::vector<double>& floor) {
  const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
  const auto [flo, fhi] = std::minmax_element(floor.begin(), floor.end());
  std::printf(
      "%-18s min %7.1f  median %7.1f  max %7.1f ms | floor min %7.1f  median %7.1f  max %7.1f ms | ratio %.2f | load %.1f\n",
      what, *lo, median(ms), *hi, *flo, median(floor), *fhi, median(ms) / median(floor), bench::loadAverage());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string doc = twentyPages();
  const std::string encoded = base::base64Encode(doc);

  hwp::HwpxAutomation engine;
  bench::ConvertRig rig(engine);
  platform::ChildHwpAutomation child_engine({KESTROWAN_ENGINE_CHILD, "serve"});
  bench::ConvertRig child_rig(child_engine);

  const fs::path scratch = fs::temp_directory_path() / ("hwp_convert_bench_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  int pages = 0;

  const auto floor_pdf = [&] {
    hwp::HwpxLayout layout(*hwp::HwpxDocument::fromBytes(doc));
    pages = layout.pageCount();
    if (!layout.pdf()) std::fprintf(stderr, "floor pdf failed\n");
  };
  const auto floor_image = [&] {
    hwp::HwpxLayout layout(*hwp::HwpxDocument::fromBytes(doc));
    pages = layout.pageCount();
    std::vector<std::string> paths;
    for (int i = 0; i < layout.pageCount(); ++i) {
      const fs::path p = scratch / ("p" + std::to_string(1000 + i) + ".png");
      std::FILE* f = std::fopen(p.c_str(), "wb");
      const std::string png = *layout.pagePng(i);
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
      paths.push_back(p.string());
    }
    documents::stitchImages(paths, (scratch / "stitched.png").string());
  };
  const auto convert = [&](documents::HwpConvert& c, const char* type, const char* where) {
    const documents::HwpConvertResult r = c.ConvertHwp("bench.hwpx", encoded, type);
    if (!r.success) std::fprintf(stderr, "%s %s failed: %s\n", where, type, r.error.c_str());
  };

  const auto measure = [&](const char* type, const std::function<void()>& floor) {
    std::vector<double> floor_ms, in_program_ms, child_ms;
    // Not counted: the first child is started by its job, and the first layout loads the fonts.
    floor();
    convert(rig.convert, type, "in the program");
    convert(child_rig.convert, type, "in the child");
    for (int i = 0; i < rounds; ++i) {
      // A teacher's conversions come seconds apart: each child round finds the spare started after
      // the round before ready, as the program's next job does (the pause is not timed).
      std::this_thread::sleep_for(std::chrono::seconds(2));
      // The first work after the pause runs slower; each of the three takes that place in turn.
      const std::function<void()> work[] = {
          [&] { timeInto(floor_ms, floor); },
          [&] { timeInto(in_program_ms, [&] { convert(rig.convert, type, "in the program"); }); },
          [&] { timeInto(child_ms, [&] { convert(child_rig.convert, type, "in the child"); }); },
      };
      for (int k = 0; k < 3; ++k) work[(i + k) % 3]();
    }
    std::printf("ConvertHwp %s, %d rounds\n", type, rounds);
    print("  in the program", in_program_ms, floor_ms);
    print("  in the child", child_ms, floor_ms);
  };
  if (only.empty() || only == "pdf") measure("pdf", floor_pdf);
  if (only.empty() || only == "image") measure("image", floor_image);
  fs::remove_all(scratch);

  std::printf("HWPX of %d pages (%zu bytes); ratio: of the medians; floor: the same layout and export called\n"
              "directly; child: the engine in a document-engine child of its own per job, as the program runs it\n",
              pages, doc.size());
  return 0;
}
