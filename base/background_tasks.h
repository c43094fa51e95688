#pragma once
// Short-lived work on threads of its own (a lookup, a replay trigger, a backup copy). The
// owner joins every thread when it goes away, so no thread outlives the objects it uses.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrowan::base {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Runs fn on a new thread and returns at once. A failure inside fn is logged, never thrown.
  void start(std::function<void()> fn);
  // Until every task started so far (and any they start) has ended.
  void waitIdle();

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::mutex mu_;
  std::vector<Task> tasks_;
};

}  // namespace kestrowan::base
