#pragma once
// Holds calls that arrive before start-up has reached what they need. Armed before the bridge
// answers, opened once by the step that provides it (however that step ends) and at a stop; a
// latch never armed holds nothing.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kestrowan::base {

class StartLatch {
 public:
  void arm();
  void open();
  // Returns at once unless armed and not yet opened.
  void wait() const;
  // Calls held now; for tests.
  size_t waiting() const;

 private:
  std::atomic<bool> armed_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable opened_;
  mutable size_t waiting_ = 0;
};

}  // namespace kestrowan::base
