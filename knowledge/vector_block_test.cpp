#include "knowledge/vector_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace kestrowan::knowledge {
namespace {

// Large blocks are huge-page-aligned mappings, small ones heap memory; every number of either
// is there to write and read back, and a move hands the same numbers over.
TEST(VectorBlock, EverySizeHoldsItsNumbersAndMovesThem) {
  struct Case {
    size_t count;
    bool mapped;
  };
  for (const Case k : {Case{0, false}, Case{1, false}, Case{1000, false}, Case{kHugePageBytes / 8, true},
                       Case{6'291'457, true}}) {
    VectorBlock block(k.count);
    EXPECT_EQ(block.size(), k.count);
    EXPECT_EQ(block.mapped(), k.mapped) << k.count;
    if (k.mapped) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % kHugePageBytes, 0u);
    }
    for (size_t i = 0; i < k.count; ++i) block.data()[i] = static_cast<double>(i);
    const double* at = block.data();
    VectorBlock moved(std::move(block));
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.data(), nullptr);
    ASSERT_EQ(moved.data(), at);
    VectorBlock assigned(3);
    assigned = std::move(moved);
    for (size_t i = 0; i < k.count; ++i) ASSERT_EQ(assigned.data()[i], static_cast<double>(i));
  }
}

}  // namespace
}  // namespace kestrowan::knowledge
