#include "base/start_latch.h"

namespace kestrowan::base {

void StartLatch::arm() { armed_.store(true, std::memory_order_release); }

void StartLatch::open() {
  {
    // Under the lock, so that a waiter between its check and its sleep cannot miss the wake.
    std::lock_guard lock(mu_);
    armed_.store(false, std::memory_order_release);
  }
  opened_.notify_all();
}

void StartLatch::wait() const {
  if (!armed_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(mu_);
  ++waiting_;
  opened_.wait(lock, [this] { return !armed_.load(std::memory_order_acquire); });
  --waiting_;
}

size_t StartLatch::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

}  // namespace kestrowan::base
