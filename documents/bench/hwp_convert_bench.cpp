// ConvertHwp of a 20-page HWPX through the worker ("pdf" and "image"), with the engine in the
// program and in the document-engine child the program uses (a child per job), beside a floor:
// the same layout and export called directly, without the worker, the folders, the copies and
// Base64.
//
//   build/documents/bench/hwp_convert_bench [rounds]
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
#include "documents/bench/convert_rig.h"
#include "documents/bench/median_ms.h"
#include "documents/stitch_images.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"
#include "platform/child_hwp_automation.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrowan;
using bench::medianMs;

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


}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string doc = twentyPages();
  const std::string encoded = base::base64Encode(doc);

  hwp::HwpxAutomation engine;
  bench::ConvertRig rig(engine);
  documents::HwpConvert& convert = rig.convert;

  const fs::path scratch = fs::temp_directory_path() / ("hwp_convert_bench_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  int pages = 0;
  size_t pdf_size = 0, png_size = 0;

  const double pdf_ms = medianMs(rounds, [&] {
    documents::HwpConvertResult r = convert.ConvertHwp("bench.hwpx", encoded, "pdf");
    if (!r.success) std::fprintf(stderr, "pdf failed: %s\n", r.error.c_str());
    pdf_size = static_cast<size_t>(r.size);
  });
  const double pdf_floor = medianMs(rounds, [&] {
    hwp::HwpxLayout layout(*hwp::HwpxDocument::fromBytes(doc));
    pages = layout.pageCount();
    std::optional<std::string> pdf = layout.pdf();
    if (!pdf) std::fprintf(stderr, "floor pdf failed\n");
  });
  platform::ChildHwpAutomation child_engine({KESTROWAN_ENGINE_CHILD, "serve"});
  bench::ConvertRig child_rig(child_engine);
  // A teacher's conversions come seconds apart: each round finds the spare child started after
  // the round before ready, as the program's next job does (the pause is not timed).
  const auto through_child = [&](const char* type) {
    std::vector<double> ms;
    for (int i = 0; i <= rounds; ++i) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const auto start = std::chrono::steady_clock::now();
      documents::HwpConvertResult r = child_rig.convert.ConvertHwp("bench.hwpx", encoded, type);
      if (!r.success) std::fprintf(stderr, "%s in the child failed: %s\n", type, r.error.c_str());
      // The first round starts the first child itself; it is not counted.
      if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return bench::median(std::move(ms));
  };
  const double pdf_child_ms = through_child("pdf");
  const double image_child_ms = through_child("image");
  const double image_ms = medianMs(rounds, [&] {
    documents::HwpConvertResult r = convert.ConvertHwp("bench.hwpx", encoded, "image");
    if (!r.success) std::fprintf(stderr, "image failed: %s\n", r.error.c_str());
    png_size = static_cast<size_t>(r.size);
  });
  const double image_floor = medianMs(rounds, [&] {
    hwp::HwpxLayout layout(*hwp::HwpxDocument::fromBytes(doc));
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
  });
  fs::remove_all(scratch);

  std::printf("HWPX of %d pages (%zu bytes)\n", pages, doc.size());
  std::printf("ConvertHwp pdf:   %8.1f ms  (%zu bytes)  floor %8.1f ms  ratio %.2f\n", pdf_ms, pdf_size, pdf_floor,
              pdf_ms / pdf_floor);
  std::printf("ConvertHwp image: %8.1f ms  (%zu bytes)  floor %8.1f ms  ratio %.2f\n", image_ms, png_size, image_floor,
              image_ms / image_floor);
  std::printf("child pdf:        %8.1f ms                 floor %8.1f ms  ratio %.2f\n", pdf_child_ms, pdf_floor,
              pdf_child_ms / pdf_floor);
  std::printf("child image:      %8.1f ms                 floor %8.1f ms  ratio %.2f\n", image_child_ms, image_floor,
              image_child_ms / image_floor);
  std::printf("median of %d rounds; floor: the same layout and export called directly; child: the engine in a\n"
              "document-engine child of its own per job, as the program runs it\n",
              rounds);
  return 0;
}
