// The binary HWP reader, its edits, its write-back and its view as the engine's document model, on
// arbitrary compound files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hwp/hwp5_document.h"
#include "hwp/hwp5_hwpx_view.h"
#include "hwp/hwpx_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrowan::hwp;
  // Small limits: the fuzzer looks for faults, and a huge expansion must be refused, not built.
  Hwp5Limits limits;
  limits.expanded_bytes = 8u << 20;
  limits.records = 200'000;
  std::optional<Hwp5Document> doc = Hwp5Document::fromBytes(std::string(reinterpret_cast<const char*>(data), size), limits);
  if (!doc) return 0;
  if (std::optional<HwpxDocument> view = HwpxDocument::fromBytes(hwp5ToHwpx(*doc))) (void)view->text();
  (void)doc->fieldNames();
  doc->replaceAll("{{", "값\r\n줄", false);
  doc->putFieldText("이름", "김\r\n하늘");
  doc->appendText("끝\x01");
  if (doc->sectionCount() > 0) {
    (void)doc->gutterType(0);
    doc->setGutterType(0, 1);
  }
  // What was written back must read again.
  (void)Hwp5Document::fromBytes(doc->toBytes(), limits);
  return 0;
}
