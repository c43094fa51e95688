#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kestrowan::base {

// A queue shared between threads. Capacity 0 means unbounded; otherwise push() waits for room.
// close() wakes every waiter: pushes then fail and pops drain what is left, then give nullopt.
template <typename T>
class BlockingQueue {
 public:
  explicit BlockingQueue(size_t capacity = 0) : capacity_(capacity) {}
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  bool push(T value) {
    std::unique_lock lock(mu_);
    waitLocked(not_full_, lock, [&] { return closed_ || capacity_ == 0 || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  bool tryPush(T value) {
    std::lock_guard lock(mu_);
    if (closed_ || (capacity_ != 0 && items_.size() >= capacity_)) return false;
    items_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  // Waits at most `timeout` for room; moves from `value` only when it was queued.
  template <typename Rep, typename Period>
  bool pushFor(T& value, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mu_);
    if (!waitLocked(not_full_, lock, [&] { return closed_ || capacity_ == 0 || items_.size() < capacity_; }, timeout) ||
        closed_)
      return false;
    items_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock lock(mu_);
    waitLocked(not_empty_, lock, [&] { return closed_ || !items_.empty(); });
    return takeLocked();
  }

  template <typename Rep, typename Period>
  std::optional<T> popFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mu_);
    waitLocked(not_empty_, lock, [&] { return closed_ || !items_.empty(); }, timeout);
    return takeLocked();
  }

  std::optional<T> tryPop() {
    std::lock_guard lock(mu_);
    return takeLocked();
  }

  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  size_t capacity() const { return capacity_; }
  // Threads waiting in a push or a pop right now: what a test waits for before it wakes them.
  size_t waiters() const {
    std::lock_guard lock(mu_);
    return waiters_;
  }
  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  // Waits for `ready`, counted among the waiters meanwhile.
  template <typename Ready>
  void waitLocked(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    ++waiters_;
    cv.wait(lock, ready);
    --waiters_;
  }
  // The same for at most `timeout`; false when it passed first.
  template <typename Ready, typename Rep, typename Period>
  bool waitLocked(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Ready ready,
                  std::chrono::duration<Rep, Period> timeout) {
    if (ready()) return true;
    ++waiters_;
    const bool met = cv.wait_for(lock, timeout, ready);
    --waiters_;
    return met;
  }

  std::optional<T> takeLocked() {
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return value;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  bool closed_ = false;
  size_t waiters_ = 0;
};

}  // namespace kestrowan::base
