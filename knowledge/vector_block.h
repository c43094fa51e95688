#pragma once
// Room for many vectors in one allocation. A large block is a mapping of its own on huge pages:
// written page by page, 100k vectors of 768 numbers took 150,000 page faults, which in a virtual
// machine slowed the other programs starting beside the load as much as the load itself.
#include <cstddef>
#include <memory>

namespace kestrowan::knowledge {

class VectorBlock {
 public:
  VectorBlock() = default;
  // Room for `count` numbers, left unwritten; throws std::bad_alloc when none can be had.
  explicit VectorBlock(size_t count);
  ~VectorBlock();
  VectorBlock(VectorBlock&& other) noexcept;
  VectorBlock& operator=(VectorBlock&& other) noexcept;
  VectorBlock(const VectorBlock&) = delete;
  VectorBlock& operator=(const VectorBlock&) = delete;

  double* data() const { return data_; }
  size_t size() const { return count_; }
  // Whether the block is a mapping that asked for huge pages (tests).
  bool mapped() const { return mapping_ != nullptr; }

 private:
  void release() noexcept;

  double* data_ = nullptr;
  size_t count_ = 0;
  void* mapping_ = nullptr;  // set for a mapped block
  size_t mapped_bytes_ = 0;
  std::unique_ptr<double[]> heap_;  // a small block
};

}  // namespace kestrowan::knowledge
