#pragma once
// Room for many vectors in one allocation (a large block: huge pages where it is big).
#include <cstddef>
#include <utility>

#include "knowledge/large_block.h"

namespace kestrowan::knowledge {

class VectorBlock {
 public:
  VectorBlock() = default;
  // Room for `count` numbers, left unwritten; throws std::bad_alloc when none can be had.
  explicit VectorBlock(size_t count);
  VectorBlock(VectorBlock&& other) noexcept
      : block_(std::move(other.block_)), count_(std::exchange(other.count_, 0)) {}
  VectorBlock& operator=(VectorBlock&& other) noexcept {
    block_ = std::move(other.block_);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }

  double* data() const { return reinterpret_cast<double*>(block_.data()); }
  size_t size() const { return count_; }
  // Whether the block is a mapping that asked for huge pages (tests).
  bool mapped() const { return block_.mapped(); }

 private:
  LargeBlock block_;
  size_t count_ = 0;
};

}  // namespace kestrowan::knowledge
