#pragma once
// The GTK main loop as other threads see it: every GTK call is made on the loop's thread, so
// work from other threads is posted to it. Once the loop has ended, posts are refused and
// waiting threads are let go instead of waiting for ever.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrowan::platform {

class GtkLoop {
 public:
  // Runs `fn` on the loop's thread (at once when called there); false once the loop has ended.
  bool post(std::function<void()> fn);
  bool onLoopThread() const;
  bool ended() const;
  // Called by the shell on the loop's thread after gtk_main() returned.
  void end();

 private:
  mutable std::mutex mu_;
  bool ended_ = false;
};

// One answer handed from the loop's thread to a thread that waits for it.
template <typename T>
class GtkReply {
 public:
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
    cv_.notify_all();
  }
  // The answer, or nullopt when the loop ended before it came.
  std::optional<T> wait(const GtkLoop& loop) {
    std::unique_lock lock(mu_);
    while (!value_ && !loop.ended()) cv_.wait_for(lock, std::chrono::milliseconds(200));
    return value_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

}  // namespace kestrowan::platform
