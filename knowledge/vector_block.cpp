/*
 * Sizes the block in bytes, first refusing counts whose byte size would overflow.
 */
#include "knowledge/vector_block.h"

#include <cstdint>
#include <new>

namespace kestrowan::knowledge {

VectorBlock::VectorBlock(size_t count) {
  if (count > SIZE_MAX / 2 / sizeof(double)) throw std::bad_alloc();
  block_ = LargeBlock(count * sizeof(double));
}

}  // namespace kestrowan::knowledge
