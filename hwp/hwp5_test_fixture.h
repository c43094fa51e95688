#pragma once
// For tests and benchmarks: the binary HWP fixtures (tests/fixtures/hwp5), and a real one made
// hostile by records added to it.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "hwp/hwp5_compound_file.h"
#include "hwp/hwp5_records.h"

namespace kestrowan::hwp::testing {

inline std::string hwp5Fixture(const std::string& fixtures, const std::string& name) {
  std::ifstream in(fixtures + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// plain.hwp with `count` empty records (tag 0x50, level 1) after its first section's own: tiny
// once packed, millions of records once read.
inline std::string hwpWithEmptyRecords(const std::string& fixtures, size_t count) {
  std::optional<CompoundFile> file = CompoundFile::fromBytes(hwp5Fixture(fixtures, "plain.hwp"));
  const bool packed = (*file->stream("FileHeader"))[36] & 1;
  const std::string path = "BodyText/Section0";
  std::string plain = packed ? *inflateRaw(*file->stream(path), 1 << 24) : *file->stream(path);
  plain.reserve(plain.size() + 4 * count);
  for (size_t i = 0; i < count; ++i) plain.append("\x50\x04\x00\x00", 4);
  file->setStream(path, packed ? deflateRaw(plain) : plain);
  return file->toBytes();
}

}  // namespace kestrowan::hwp::testing
