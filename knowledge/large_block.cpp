#include "knowledge/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace kestrowan::knowledge {
namespace {

size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// A mapping of at least `bytes` starting on a huge-page boundary, the slack around it given
// back; nullptr when the system has none.
void* mapAligned(size_t bytes) {
  const size_t padded = bytes + kHugePageBytes;
  void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const size_t tail = start + padded - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

LargeBlock::LargeBlock(size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
  if (bytes >= kHugePageBytes) {
    // The tail past the last whole huge page stays in small pages: nothing is held beyond the
    // block's own size.
    const size_t page = pageSize();
    const size_t rounded = (bytes + page - 1) / page * page;
    if (void* at = mapAligned(rounded)) {
      // Only a wish: without transparent huge pages the block is ordinary memory.
      (void)::madvise(at, rounded, MADV_HUGEPAGE);
      mapping_ = at;
      mapped_bytes_ = rounded;
      data_ = static_cast<std::byte*>(at);
      return;
    }
  }
  heap_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
  data_ = heap_.get();
}

LargeBlock::~LargeBlock() { release(); }

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      heap_(std::move(other.heap_)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    heap_ = std::move(other.heap_);
  }
  return *this;
}

void LargeBlock::shrink(size_t bytes) noexcept {
  if (bytes >= bytes_) return;
  bytes_ = bytes;
  if (!mapping_) return;
  const size_t page = pageSize();
  const size_t kept = (bytes + page - 1) / page * page;
  if (kept >= mapped_bytes_) return;
  if (kept == 0) {
    release();
    return;
  }
  if (::munmap(static_cast<std::byte*>(mapping_) + kept, mapped_bytes_ - kept) == 0) mapped_bytes_ = kept;
}

void LargeBlock::release() noexcept {
  if (mapping_) ::munmap(mapping_, mapped_bytes_);
  mapping_ = nullptr;
  mapped_bytes_ = 0;
  heap_.reset();
  data_ = nullptr;
  bytes_ = 0;
}

}  // namespace kestrowan::knowledge
