#include "knowledge/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrowan::knowledge {
namespace {

constexpr size_t kHuge = kHugePageBytes;

// Whether each page of the range is still mapped (mincore fails with ENOMEM past a mapping).
bool pageMapped(const std::byte* at) {
  unsigned char in_core = 0;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return ::mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1)), 1, &in_core) == 0;
}

// Shrinking keeps every byte before the cut where it was and gives back the whole pages after
// it; a heap block and a cut past the end change nothing.
TEST(LargeBlock, ShrinkKeepsWhatCameAndGivesBackThePagesAfterIt) {
  struct Case {
    size_t bytes, cut;
    bool mapped;
  };
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (const Case k : {Case{1000, 10, false}, Case{kHuge, kHuge / 2 + 1, true}, Case{3 * kHuge, kHuge, true},
                       Case{3 * kHuge, 3 * kHuge + 5, true}, Case{kHuge + 17, 1, true}}) {
    LargeBlock block(k.bytes);
    ASSERT_EQ(block.mapped(), k.mapped) << k.bytes;
    for (size_t i = 0; i < k.bytes; ++i) block.data()[i] = std::byte(i * 7 % 251);
    std::byte* const at = block.data();
    block.shrink(k.cut);
    const size_t kept = std::min(k.cut, k.bytes);
    ASSERT_EQ(block.size(), kept);
    ASSERT_EQ(block.data(), at);
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(block.data()[i], std::byte(i * 7 % 251)) << i;
    if (k.mapped && kept < k.bytes) {
      const size_t first_gone = (kept + page - 1) / page * page;
      if (first_gone < k.bytes) {
        EXPECT_FALSE(pageMapped(at + first_gone)) << k.bytes << " cut " << k.cut;
      }
      EXPECT_TRUE(pageMapped(at + first_gone - 1));
    }
    LargeBlock moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(moved.size(), kept);
  }
}

}  // namespace
}  // namespace kestrowan::knowledge
