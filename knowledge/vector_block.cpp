#include "knowledge/vector_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace kestrowan::knowledge {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// A mapping of at least `bytes` starting on a huge-page boundary, the slack around it given
// back; nullptr when the system has none.
void* mapAligned(size_t bytes) {
  const size_t padded = bytes + kHugePage;
  void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const size_t tail = start + padded - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

VectorBlock::VectorBlock(size_t count) : count_(count) {
  if (count == 0) return;
  if (count > (SIZE_MAX - 2 * kHugePage) / sizeof(double)) throw std::bad_alloc();
  const size_t bytes = count * sizeof(double);
  if (bytes >= kHugePage) {
    // The tail past the last whole huge page stays in small pages: nothing is held beyond the
    // block's own size.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t rounded = (bytes + page - 1) / page * page;
    if (void* at = mapAligned(rounded)) {
      // Only a wish: without transparent huge pages the block is ordinary memory.
      (void)::madvise(at, rounded, MADV_HUGEPAGE);
      mapping_ = at;
      mapped_bytes_ = rounded;
      data_ = static_cast<double*>(at);
      return;
    }
  }
  heap_ = std::make_unique_for_overwrite<double[]>(count);
  data_ = heap_.get();
}

VectorBlock::~VectorBlock() { release(); }

VectorBlock::VectorBlock(VectorBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      heap_(std::move(other.heap_)) {}

VectorBlock& VectorBlock::operator=(VectorBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    heap_ = std::move(other.heap_);
  }
  return *this;
}

void VectorBlock::release() noexcept {
  if (mapping_) ::munmap(mapping_, mapped_bytes_);
  mapping_ = nullptr;
  mapped_bytes_ = 0;
  heap_.reset();
  data_ = nullptr;
  count_ = 0;
}

}  // namespace kestrowan::knowledge
