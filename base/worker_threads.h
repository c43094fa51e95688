#pragma once
// The long-lived threads of one owner (workers, start-up's background steps): each gets the
// owner's stop token, and stop() asks them all to end and joins them within a deadline, so the
// owner can go away knowing no thread of its own still uses it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace kestrowan::base {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  // Asks for a stop and joins every thread, however long that takes.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Work on a thread the owner did not start (a shell's start-up thread): counted as running,
  // so that stop() waits for it, until the pass goes.
  class Pass {
   public:
    explicit Pass(WorkerThreads& owner) : owner_(&owner) {}
    Pass(Pass&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (owner_) owner_->leave();
    }

   private:
    WorkerThreads* owner_;
  };

  // Runs fn on a new thread; false (fn not run) once a stop was asked for. A failure inside fn is
  // logged, never thrown. Threads whose work has ended are joined here, so they do not pile up.
  bool start(std::function<void(std::stop_token)> fn);
  // None once a stop was asked for: the caller does not begin its work.
  std::optional<Pass> enter();
  std::stop_token token() const { return stop_.get_token(); }
  // Asks for the stop without waiting.
  void requestStop() { stop_.request_stop(); }

  // Asks every thread to stop and waits up to `patience` for all of them (and every pass) to end,
  // then joins them. False when one was still running at the deadline; its thread is left as it
  // is (the destructor would wait for it).
  bool stop(std::chrono::steady_clock::duration patience);

 private:
  void leave();

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::stop_source stop_;
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
  std::vector<Worker> threads_;
};

// Sleeps for `duration` unless a stop is asked for first; true when the whole time passed.
bool sleepUnlessStopped(const std::stop_token& stop, std::chrono::steady_clock::duration duration);

}  // namespace kestrowan::base
