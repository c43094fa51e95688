// Damaged binary HWP files: a few thousand mutations of the fixtures, in the container and in the
// records themselves, each opened, read and laid out; none may crash, hang or run away with memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "hwp/engine_document.h"
#include "hwp/hwp5_compound_file.h"
#include "hwp/hwp5_records.h"
#include "hwp/hwpx_layout.h"

namespace kestrowan::hwp {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROWAN_HWP5_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

long maxRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

std::string mutate(std::string s, std::mt19937& rng, size_t region) {
  if (s.empty()) return s;
  region = std::min(region, s.size());
  std::uniform_int_distribution<size_t> at(0, region - 1);
  switch (rng() % 5) {
    case 0:  // a few random bytes
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) s[at(rng)] = static_cast<char>(rng());
      break;
    case 1:  // a large value in a 32-bit field
      if (region >= 4) {
        const size_t p = at(rng) & ~size_t{3};
        const uint32_t v = rng() % 2 ? 0xFFFFFFFFu : 0x7FFFFFF0u + rng() % 16;
        for (int i = 0; i < 4 && p + i < s.size(); ++i) s[p + i] = static_cast<char>(v >> (8 * i));
      }
      break;
    case 2:  // cut short
      s.resize(at(rng));
      break;
    case 3: {  // a piece repeated
      const size_t p = at(rng), n = std::min<size_t>(rng() % 256, s.size() - p);
      s.insert(p, s.substr(p, n));
      break;
    }
    default:  // a bit flipped
      s[at(rng)] ^= static_cast<char>(1u << (rng() % 8));
      break;
  }
  return s;
}

// Opens, reads and fills what opens, and lays some of it out; returns the seconds it took.
double exercise(const std::string& bytes, int round) {
  const auto start = std::chrono::steady_clock::now();
  if (std::optional<EngineDocument> doc = EngineDocument::fromBytes(bytes)) {
    (void)doc->text();
    doc->replaceAll("{{", "값", false);
    doc->putFieldText("이름", "값");
    (void)doc->toBytes("HWP");
    // Layout costs a font setup each time: every fourth case is laid out, every eighth exported.
    if (round % 4 == 0) {
      const HwpxLayout layout(doc->model());
      if (round % 8 == 0 && layout.pageCount() > 0 && layout.pageCount() < 50) (void)layout.pdf();
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fixture with its record streams stored plainly, so mutations reach the records and not
// only the deflate stream.
std::string uncompressedCopy(const std::string& bytes) {
  std::optional<CompoundFile> file = CompoundFile::fromBytes(bytes);
  std::string header = *file->stream("FileHeader");
  if (!(header[36] & 1)) return bytes;
  header[36] = static_cast<char>(header[36] & ~1);
  file->setStream("FileHeader", header);
  for (const std::string& path : file->streamPaths())
    if (path == "DocInfo" || path.rfind("BodyText/", 0) == 0)
      if (std::optional<std::string> plain = inflateRaw(*file->stream(path), 1 << 24)) file->setStream(path, *plain);
  return file->toBytes();
}

TEST(Hwp5Mutations, DamagedFilesAreReadOrRefusedInBoundedTimeAndMemory) {
  std::mt19937 rng(20261216);
  double slowest = 0;
  int opened = 0, total = 0;
  const long rss_before = maxRssMb();
  for (const char* name : {"plain.hwp", "table.hwp", "template.hwp", "two_sections.hwp", "uncompressed.hwp", "furniture.hwp"}) {
    const std::string original = fixture(name);
    ASSERT_FALSE(original.empty()) << name;
    const std::string plain = uncompressedCopy(original);
    std::optional<CompoundFile> file = CompoundFile::fromBytes(plain);
    ASSERT_TRUE(file);
    for (int i = 0; i < 300; ++i, ++total) {
      // The container: header, FAT and directory live in the first sectors.
      slowest = std::max(slowest, exercise(mutate(original, rng, 4096), i));
    }
    for (int i = 0; i < 400; ++i, ++total) {
      // The records: one stream mutated, the container written soundly around it.
      CompoundFile copy = *file;
      const std::string path = rng() % 3 ? "BodyText/Section0" : "DocInfo";
      const std::string& stream = *copy.stream(path);
      copy.setStream(path, mutate(stream, rng, stream.size()));
      const std::string bytes = copy.toBytes();
      if (EngineDocument::fromBytes(bytes)) ++opened;
      slowest = std::max(slowest, exercise(bytes, i));
    }
  }
  EXPECT_EQ(total, 4200);
  EXPECT_GT(opened, 100) << "the record mutations should mostly still open";
  EXPECT_LT(slowest, 10.0);
  EXPECT_LT(maxRssMb() - rss_before, 1024);
}

}  // namespace
}  // namespace kestrowan::hwp
