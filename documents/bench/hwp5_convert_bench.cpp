// ConvertHwp "pdf" of a 20-page binary HWP beside the same document as HWPX, in the same run:
// the binary one costs its reading and its turning into the document model on top.
//
//   build/documents/bench/hwp5_convert_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/base64.h"
#include "documents/bench/median_ms.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_test_rig.h"
#include "platform/engine_document.h"
#include "platform/hwpx_automation.h"
#include "platform/hwpx_layout.h"

int main(int argc, char** argv) {
  using namespace kestrowan;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::ifstream in(KESTROWAN_HWP5_FIXTURES "/twenty_pages.hwp", std::ios::binary);
  const std::string hwp{std::istreambuf_iterator<char>(in), {}};
  const std::optional<platform::EngineDocument> doc = platform::EngineDocument::fromBytes(hwp);
  if (!doc) {
    std::fprintf(stderr, "cannot read %s\n", KESTROWAN_HWP5_FIXTURES "/twenty_pages.hwp");
    return 1;
  }
  const std::string hwpx = *doc->toBytes("HWPX");
  const int pages = platform::HwpxLayout(doc->model()).pageCount();

  platform::HwpxAutomation engine;
  documents::testing::WorkerRig rig(engine);
  documents::HwpTaskExecution execution(rig.worker);
  std::thread worker([&] { rig.worker.startHwpWorker(); });
  documents::HwpTaskSender sender(rig.queue);
  documents::HwpConvert convert(sender, engine);

  auto pdfMs = [&](const char* name, const std::string& bytes) {
    const std::string encoded = base::base64Encode(bytes);
    return bench::medianMs(rounds, [&] {
      documents::HwpConvertResult r = convert.ConvertHwp(name, encoded, "pdf");
      if (!r.success) std::fprintf(stderr, "%s failed: %s\n", name, r.error.c_str());
    });
  };
  const double hwpx_ms = pdfMs("bench.hwpx", hwpx);
  const double hwp_ms = pdfMs("bench.hwp", hwp);

  std::printf("%d pages; HWP %zu bytes, the same as HWPX %zu bytes\n", pages, hwp.size(), hwpx.size());
  std::printf("ConvertHwp pdf of the HWP:  %8.1f ms\n", hwp_ms);
  std::printf("ConvertHwp pdf of the HWPX: %8.1f ms (floor)\n", hwpx_ms);
  std::printf("ratio %.2f (aim: within 1.20); median of %d rounds\n", hwp_ms / hwpx_ms, rounds);
  rig.queue.close();
  worker.join();
  return 0;
}
