#pragma once
// Room for a segment's vectors or texts in one allocation. A large block is a mapping of its own
// on huge pages: written page by page, 100k vectors of 768 numbers took 150,000 page faults, which
// in a virtual machine slowed the other programs starting beside the load as much as the load
// itself, and each reload pays them again.
#include <cstddef>
#include <memory>

namespace kestrowan::knowledge {

// The size of a huge page: a block of at least this many bytes is mapped on its own.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

class LargeBlock {
 public:
  LargeBlock() = default;
  // Room for `bytes`, left unwritten; throws std::bad_alloc when none can be had.
  explicit LargeBlock(size_t bytes);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  std::byte* data() const { return data_; }
  size_t size() const { return bytes_; }
  // Whether the block is a mapping that asked for huge pages (tests).
  bool mapped() const { return mapping_ != nullptr; }
  // Gives back the whole pages past the first `bytes` of a mapped block, which were made ahead of
  // what came; what lies before them stays where it is.
  void shrink(size_t bytes) noexcept;

 private:
  void release() noexcept;

  std::byte* data_ = nullptr;
  size_t bytes_ = 0;
  void* mapping_ = nullptr;  // set for a mapped block
  size_t mapped_bytes_ = 0;
  std::unique_ptr<std::byte[]> heap_;  // a small block
};

}  // namespace kestrowan::knowledge
