#pragma once
// A one-way signal between a test and the code it holds: set once, waited on by any thread.
// The wait's limit only keeps a failing test from hanging.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrowan::testing {

inline constexpr std::chrono::seconds kFlagBackstop{60};

class Flag {
 public:
  // True when this call set it, false when it was set already.
  bool set() {
    {
      std::lock_guard lock(mu_);
      if (set_) return false;
      set_ = true;
    }
    changed_.notify_all();
    return true;
  }
  // True once set; false when still not set after `limit`.
  bool wait(std::chrono::milliseconds limit = kFlagBackstop) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return set_; });
  }
  bool isSet() {
    std::lock_guard lock(mu_);
    return set_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace kestrowan::testing
