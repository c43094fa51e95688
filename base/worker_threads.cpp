/*
 * Runs work on threads that share one stop source and counts the work in progress through passes.
 * start() and enter() take their pass under the same lock as stop(), so work is either counted
 * before that stop or refused after it. stop() waits for the count to reach zero before joining,
 * since a join has no deadline of its own.
 */
#include "base/worker_threads.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "base/log.h"

namespace kestrowan::base {

WorkerThreads::~WorkerThreads() {
  stop_.request_stop();
  for (auto& worker : threads_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

bool WorkerThreads::start(std::function<void(std::stop_token)> fn) {
  std::optional<Pass> pass = enter();
  if (!pass) return false;
  // The pass travels with the thread and is given back when its work ends, or here when no thread
  // could be made.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, fn = std::move(fn), pass = std::move(*pass), done] {
    try {
      fn(stop_.get_token());
    } catch (const std::exception& e) {
      logf("background work failed: {}", e.what());
    } catch (...) {
      logLine("background work failed");
    }
    done->store(true);
  });
  std::vector<Worker> ended;
  {
    std::lock_guard lock(mu_);
    const auto still = std::partition(threads_.begin(), threads_.end(), [](const Worker& w) { return !w.done->load(); });
    std::move(still, threads_.end(), std::back_inserter(ended));
    threads_.erase(still, threads_.end());
    threads_.push_back({std::move(thread), std::move(done)});
  }
  // Joined after mu_ is released: a thread sets `done` before its closure, and the pass inside it,
  // is destroyed, and leave() then needs mu_.
  for (auto& worker : ended) worker.thread.join();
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
  // Notified under mu_, so a waiting stop() cannot return before this call is finished.
  idle_.notify_all();
}

bool WorkerThreads::stop(std::chrono::steady_clock::duration patience) {
  std::vector<Worker> threads;
  {
    std::unique_lock lock(mu_);
    stop_.request_stop();
    // On a timeout threads_ stays filled, so a later stop() or the destructor can still join.
    if (!idle_.wait_for(lock, patience, [&] { return running_ == 0; })) return false;
    threads.swap(threads_);
  }
  // Every thread has left its work; joining only collects them.
  for (auto& worker : threads) worker.thread.join();
  return true;
}

bool sleepUnlessStopped(const std::stop_token& stop, std::chrono::steady_clock::duration duration) {
  std::mutex mu;
  std::condition_variable_any wake;
  std::unique_lock lock(mu);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace kestrowan::base
