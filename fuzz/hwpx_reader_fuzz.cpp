// The HWPX reader, its edits and the page layout on arbitrary archives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hwp/hwpx_document.h"
#include "hwp/hwpx_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrowan::hwp;
  std::optional<HwpxDocument> doc = HwpxDocument::fromBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  (void)doc->text();
  {
    HwpxLayout layout(*doc);
    // A small resolution: the fuzzer looks for faults, not pixels.
    if (layout.pageCount() > 0) (void)layout.pagePng(0, 8);
  }
  doc->replaceAll("{{", "값\v줄\n", false);
  doc->putFieldText("이름", "김\r\n하늘");
  doc->appendText("끝\x01");
  doc->setGutterType(0, 1);
  (void)doc->toBytes();
  return 0;
}
