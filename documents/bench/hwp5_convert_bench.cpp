// ConvertHwp "pdf" of a 20-page binary HWP beside the same document as HWPX, in the same run:
// the binary one costs its reading and its turning into the document model on top.
//
//   build/documents/bench/hwp5_convert_bench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"
#include "documents/bench/convert_rig.h"
#include "documents/bench/median_ms.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_layout.h"

int main(int argc, char** argv) {
  using namespace kestrowan;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::ifstream in(KESTROWAN_HWP5_FIXTURES "/twenty_pages.hwp", std::ios::binary);
  const std::string hwp{std::istreambuf_iterator<char>(in), {}};
  const std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(hwp);
  if (!doc) {
    std::fprintf(stderr, "cannot read %s\n", KESTROWAN_HWP5_FIXTURES "/twenty_pages.hwp");
    return 1;
  }
  const std::string hwpx = *doc->toBytes("HWPX");
  const int pages = hwp::HwpxLayout(doc->model()).pageCount();

  hwp::HwpxAutomation engine;
  bench::ConvertRig rig(engine);
  documents::HwpConvert& convert = rig.convert;

  // The two in turn, round by round, so a busy machine weighs on both alike.
  const std::string hwp_encoded = base::base64Encode(hwp), hwpx_encoded = base::base64Encode(hwpx);
  auto once = [&](const char* name, const std::string& encoded) {
    return bench::medianMs(1, [&] {
      documents::HwpConvertResult r = convert.ConvertHwp(name, encoded, "pdf");
      if (!r.success) std::fprintf(stderr, "%s failed: %s\n", name, r.error.c_str());
    });
  };
  std::vector<double> hwp_runs, hwpx_runs;
  for (int i = 0; i < rounds; ++i) {
    hwpx_runs.push_back(once("bench.hwpx", hwpx_encoded));
    hwp_runs.push_back(once("bench.hwp", hwp_encoded));
  }
  const double hwp_ms = bench::median(hwp_runs), hwpx_ms = bench::median(hwpx_runs);

  std::printf("%d pages; HWP %zu bytes, the same as HWPX %zu bytes\n", pages, hwp.size(), hwpx.size());
  std::printf("ConvertHwp pdf of the HWP:  %8.1f ms\n", hwp_ms);
  std::printf("ConvertHwp pdf of the HWPX: %8.1f ms (floor)\n", hwpx_ms);
  std::printf("ratio %.2f (aim: within 1.20); median of %d rounds\n", hwp_ms / hwpx_ms, rounds);
  return 0;
}
