#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace kestrowan::base {
namespace {

using namespace std::chrono_literals;

// Blocks until the token asks for a stop; nothing else ends it in a test's time.
void waitForStop(const std::stop_token& stop) { EXPECT_FALSE(sleepUnlessStopped(stop, std::chrono::hours(1))); }

TEST(WorkerThreadsTest, StopWakesEveryWorkerJoinsThemAndRefusesNewWork) {
  WorkerThreads workers;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(workers.start([&](std::stop_token stop) {
      waitForStop(stop);
      ++ended;
    }));
  }
  // A worker that throws is logged and still counts as ended.
  ASSERT_TRUE(workers.start([](std::stop_token) { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(workers.stop(60s));
  EXPECT_EQ(ended.load(), 3);
  EXPECT_FALSE(workers.start([](std::stop_token) { ADD_FAILURE() << "ran after the stop"; }));
  EXPECT_FALSE(workers.enter().has_value());
  EXPECT_TRUE(workers.token().stop_requested());
}

TEST(WorkerThreadsTest, StopReportsWorkThatOutlivesItsPatience) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    WorkerThreads workers;
    ASSERT_TRUE(workers.start([released](std::stop_token) { released.wait(); }));
    EXPECT_FALSE(workers.stop(0s)) << "a worker that ignores the stop is still running";
    release.set_value();
    EXPECT_TRUE(workers.stop(60s));
  }
  // A pass held by a thread the owner did not start keeps the stop waiting in the same way.
  WorkerThreads workers;
  std::optional<WorkerThreads::Pass> pass = workers.enter();
  ASSERT_TRUE(pass.has_value());
  EXPECT_FALSE(workers.stop(0s));
  pass.reset();
  EXPECT_TRUE(workers.stop(0s));
}

TEST(WorkerThreadsTest, DestructorStopsAndJoinsWithoutAnExplicitStop) {
  std::atomic<bool> ended{false};
  {
    WorkerThreads workers;
    ASSERT_TRUE(workers.start([&](std::stop_token stop) {
      waitForStop(stop);
      ended = true;
    }));
  }
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace kestrowan::base
