#include "base/worker_threads.h"

#include <exception>

#include "base/log.h"

namespace kestrowan::base {

WorkerThreads::~WorkerThreads() {
  stop_.request_stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

bool WorkerThreads::start(std::function<void(std::stop_token)> fn) {
  std::optional<Pass> pass = enter();
  if (!pass) return false;
  // The pass travels with the thread and is given back when its work ends, or here when no thread
  // could be made.
  std::thread thread([this, fn = std::move(fn), pass = std::move(*pass)] {
    try {
      fn(stop_.get_token());
    } catch (const std::exception& e) {
      logf("background work failed: {}", e.what());
    } catch (...) {
      logLine("background work failed");
    }
  });
  std::lock_guard lock(mu_);
  threads_.push_back(std::move(thread));
  return true;
}

std::optional<WorkerThreads::Pass> WorkerThreads::enter() {
  std::lock_guard lock(mu_);
  if (stop_.stop_requested()) return std::nullopt;
  ++running_;
  return std::optional<Pass>(std::in_place, *this);
}

void WorkerThreads::leave() {
  std::lock_guard lock(mu_);
  --running_;
  idle_.notify_all();
}

bool WorkerThreads::stop(std::chrono::steady_clock::duration patience) {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mu_);
    stop_.request_stop();
    if (!idle_.wait_for(lock, patience, [&] { return running_ == 0; })) return false;
    threads.swap(threads_);
  }
  // Every thread has left its work; joining only collects them.
  for (auto& thread : threads) thread.join();
  return true;
}

}  // namespace kestrowan::base
