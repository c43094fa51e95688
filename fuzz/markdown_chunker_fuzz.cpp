// The Markdown chunker on arbitrary text, with chunk sizes taken from the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "knowledge/chunking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t max_len = 1 + data[0] * 8u, overlap = data[1] * 4u;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)kestrowan::knowledge::cleanMarkdownTablesForIndex(text);
  (void)kestrowan::knowledge::splitMarkdownChunks(text, "학급 운영 계획", max_len, overlap);
  (void)kestrowan::knowledge::simpleHash(text);
  return 0;
}
