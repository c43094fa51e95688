/*
 * Runs each task on its own thread, kept in a list with a flag that the task raises last. start()
 * joins the threads whose flag is up, while waitIdle() empties the list and joins until nothing
 * new turns up.
 */
#include "base/background_tasks.h"

#include <exception>

#include "base/log.h"

namespace kestrowan::base {

BackgroundTasks::~BackgroundTasks() { waitIdle(); }

void BackgroundTasks::start(std::function<void()> fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([fn = std::move(fn), done] {
    try {
      fn();
    } catch (const std::exception& e) {
      base::logf("background task failed: {}", e.what());
    } catch (...) {
      base::logLine("background task failed");
    }
    done->store(true);
  });
  std::vector<Task> finished;
  {
    std::lock_guard lock(mu_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
    tasks_.push_back(Task{std::move(thread), std::move(done)});
  }
  for (auto& task : finished) task.thread.join();
}

void BackgroundTasks::waitIdle() {
  for (;;) {
    std::vector<Task> running;
    {
      std::lock_guard lock(mu_);
      // Taken out under the lock but joined without it, so a running task can still call start();
      // the next round picks up what it added.
      running.swap(tasks_);
    }
    if (running.empty()) return;
    for (auto& task : running) {
      if (task.thread.joinable() && task.thread.get_id() != std::this_thread::get_id()) {
        task.thread.join();
      } else if (task.thread.joinable()) {
        // A task that waits here cannot join its own thread: std::thread would throw.
        task.thread.detach();
      }
    }
  }
}

}  // namespace kestrowan::base
