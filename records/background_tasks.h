#pragma once
// Work started on threads of its own and not waited for by the caller; the owner's destructor
// waits for what still runs, so no task outlives the objects it uses.
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace kestrowan::records {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Starts `task` on a new thread; exceptions it throws are dropped.
  void start(std::function<void()> task);
  // Waits for every task started so far.
  void waitIdle();

 private:
  std::mutex mu_;
  std::vector<std::future<void>> running_;
};

}  // namespace kestrowan::records
