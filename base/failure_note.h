#pragma once
// For writes whose failure the caller must not see (an audit entry, a background copy): the first
// failure after a success is logged, the repeats of the same outage are not, so a full disk does
// not fill the log with one line per change.
#include <atomic>
#include <string>
#include <string_view>

namespace kestrowan::base {

class FailureNote {
 public:
  explicit FailureNote(std::string what) : what_(std::move(what)) {}

  // Returns true when this failure was logged.
  bool failed(std::string_view why);
  void succeeded() { failing_.store(false, std::memory_order_relaxed); }

 private:
  const std::string what_;
  std::atomic<bool> failing_{false};
};

}  // namespace kestrowan::base
