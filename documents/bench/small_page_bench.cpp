// ConvertToPdfAndImages of nearly empty pages (a text box the layout leaves out, so the printed
// PDF is under 1,000 bytes), beside a page with a table (floor), through the HWP worker over our
// engine with the real waits; the word processor's own files from tests/fixtures/realdocs.
//
//   build/documents/bench/small_page_bench [rounds] [realdocs folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/base64.h"
#include "documents/bench/convert_rig.h"
#include "documents/bench/median_ms.h"
#include "documents/office_convert.h"
#include "documents/pdf_pages.h"
#include "hwp/hwpx_automation.h"
#include "platform/office_converter.h"
#include "platform/pdf_renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrowan;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path docs = argc > 2 ? fs::path(argv[2]) : fs::path("tests/fixtures/realdocs");
  hwp::HwpxAutomation engine;
  bench::ConvertRig rig(engine);
  platform::PopplerPdfRenderer renderer;
  platform::LibreOfficeConverter converter;
  documents::OfficeConvert office(converter);
  documents::PdfPages pages(rig.sender, renderer, office);

  auto measure = [&](const char* label, const std::string& name) {
    const std::string bytes = readFile(docs / name);
    if (bytes.empty()) {
      std::fprintf(stderr, "missing %s\n", (docs / name).c_str());
      std::exit(1);
    }
    const std::string encoded = base::base64Encode(bytes);
    size_t pdf_size = 0, count = 0;
    const double ms = bench::medianMs(rounds, [&] {
      const documents::PdfConvertResult r = pages.ConvertToPdfAndImages(name, encoded);
      if (!r.success) std::fprintf(stderr, "%s failed: %s\n", name.c_str(), r.error.c_str());
      pdf_size = base::base64Decode(r.pdf_base64).value_or("").size();
      count = r.pages.size();
    });
    std::printf("%-26s %-28s %8.1f ms  (PDF %zu bytes, %zu page images)\n", label, name.c_str(), ms, pdf_size, count);
    return ms;
  };
  const double floor = measure("one table page (floor)", "hwpx-SimpleTable.hwpx");
  const double box = measure("one text-box page", "hwpx-SimpleRectangle.hwpx");
  std::printf("ratio %.2f (aim: within 3); median of %d rounds\n", box / floor, rounds);
  return 0;
}
