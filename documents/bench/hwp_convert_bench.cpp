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
#include "bench/rounds.h"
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

  const auto pdf_floor = [&] {
    hwp::HwpxLayout layout(*hwp::HwpxDocument::fromBytes(doc));
    pages = layout.pageCount();
    std::optional<std::string> pdf = layout.pdf();
    if (!pdf) std::fprintf(stderr, "floor pdf failed\n");
  };
  const auto image_floor = [&] {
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
  };

  const auto pdf = bench::alternate(rounds, [&] {
    documents::HwpConvertResult r = convert.ConvertHwp("bench.hwpx", encoded, "pdf");
    if (!r.success) std::fprintf(stderr, "pdf failed: %s\n", r.error.c_str());
    pdf_size = static_cast<size_t>(r.size);
  }, pdf_floor);
  const auto image = bench::alternate(rounds, [&] {
    documents::HwpConvertResult r = convert.ConvertHwp("bench.hwpx", encoded, "image");
    if (!r.success) std::fprintf(stderr, "image failed: %s\n", r.error.c_str());
    png_size = static_cast<size_t>(r.size);
  }, image_floor);

  platform::ChildHwpAutomation child_engine({KESTROWAN_ENGINE_CHILD, "serve"});
  bench::ConvertRig child_rig(child_engine);
  const auto in_child = [&](const char* type) {
    documents::HwpConvertResult r = child_rig.convert.ConvertHwp("bench.hwpx", encoded, type);
    if (!r.success) std::fprintf(stderr, "%s in the child failed: %s\n", type, r.error.c_str());
  };
  // The first call starts the first child itself; it is not counted. A teacher's conversions
  // come seconds apart: each round finds the spare child started after the round before ready,
  // as the program's next job does (the pause is not timed).
  in_child("pdf");
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };
  const auto pdf_child = bench::alternate(rounds, [&] { in_child("pdf"); }, pdf_floor, settle);
  const auto image_child = bench::alternate(rounds, [&] { in_child("image"); }, image_floor, settle);
  fs::remove_all(scratch);

  std::printf("HWPX of %d pages (%zu bytes); median [min max] of %d rounds, each beside its floor: the same\n"
              "layout and export called directly; child: the engine in a document-engine child of\n"
              "its own per job, as the program runs it\n",
              pages, doc.size(), rounds);
  bench::printPaired("ConvertHwp pdf (" + std::to_string(pdf_size) + " bytes)", pdf);
  bench::printPaired("ConvertHwp image (" + std::to_string(png_size) + " bytes)", image);
  bench::printPaired("child pdf", pdf_child);
  bench::printPaired("child image", image_child);
  return 0;
}
