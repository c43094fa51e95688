#pragma once
// Room for many vectors in one allocation (a large block: huge pages where it is big).
#include <cstddef>

#include "knowledge/large_block.h"

namespace kestrowan::knowledge {

class VectorBlock {
 public:
  VectorBlock() = default;
  // Room for `count` numbers, left unwritten; throws std::bad_alloc when none can be had.
  explicit VectorBlock(size_t count);

  double* data() const { return reinterpret_cast<double*>(block_.data()); }
  size_t size() const { return block_.size() / sizeof(double); }
  // Whether the block is a mapping that asked for huge pages (tests).
  bool mapped() const { return block_.mapped(); }

 private:
  LargeBlock block_;
};

}  // namespace kestrowan::knowledge
