/*
 * Runs each task through std::async and keeps its future in a mutex-guarded list, which start()
 * prunes of finished tasks and waitIdle() empties.
 */
#include "records/background_tasks.h"

#include <chrono>
#include <utility>

namespace kestrowan::records {

BackgroundTasks::~BackgroundTasks() { waitIdle(); }

void BackgroundTasks::start(std::function<void()> task) {
  auto future = std::async(std::launch::async, [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // Background work is silent by design; its owner reports nothing to the caller.
    }
  });
  std::lock_guard lock(mu_);
  // A std::async future blocks in its destructor until its task ends, so only ready ones are
  // erased; erasing a running one would stall the caller under the lock.
  std::erase_if(running_, [](const std::future<void>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  running_.push_back(std::move(future));
}

void BackgroundTasks::waitIdle() {
  // Swapping the list out lets the waits run without the mutex, so start() is not held up; a task
  // added after the swap is not waited for here.
  std::vector<std::future<void>> running;
  {
    std::lock_guard lock(mu_);
    running.swap(running_);
  }
  for (auto& f : running) f.wait();
}

}  // namespace kestrowan::records
