/*
 * Runs jobs through a sender and a queue with one place to a real worker loop on its own thread,
 * over a fake automation and a clock that the test moves. The fixture starts the loop in SetUp and
 * ends it in TearDown by closing the queue before joining. Test bodies mostly talk to the worker
 * through the sender, so a reply also tells them that the job is over. Promises and polled
 * counters, not sleeps, bring the threads to a known state before the next step.
 */
#include "documents/hwp_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/log.h"
#include "documents/hwp_jobs.h"
#include "documents/hwp_sender.h"
#include "documents/hwp_test_rig.h"
#include "hwp/hwp_fake_automation.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::documents {
namespace {

using namespace std::chrono_literals;
using hwp::FakeHwpAutomation;

// Entries from earlier tests in the same process can still be in the ring, so callers compare with
// a count taken before or ask for a minimum.
int countInRing(const std::string& text) {
  int n = 0;
  for (const auto& line : base::logRingEntries())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// A fake clock that only moves when the test moves it.
struct FakeClock {
  // Atomic because sender threads read the time while the test thread sets it.
  std::atomic<int64_t> ms{0};
  HwpClock fn() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load())); };
  }
};

class HwpWorkerTest : public ::testing::Test {
 public:
  void SetUp() override {
    base::initLogging();
    thread_ = std::thread([this] { worker_.startHwpWorker(); });
  }
  void TearDown() override {
    // The loop ends when the queue is closed, so joining first would wait forever.
    queue_.close();
    thread_.join();
  }
  template <typename F>
  void waitUntil(F done) {
    ASSERT_TRUE(kestrowan::testing::eventually(done));
  }

  // Order matters here: members are built from top to bottom, and the rig, the two references and
  // the sender each refer to something above them. The rig's own thread is not started in this
  // fixture, so its destructor returns without closing or joining.
  FakeHwpAutomation automation_;
  testing::WorkerRig rig_{automation_};
  HwpTaskQueue& queue_ = rig_.queue;
  HwpWorker& worker_ = rig_.worker;
  FakeClock clock_;
  HwpTaskSender sender_{queue_, clock_.fn(), std::chrono::hours(1)};
  std::thread thread_;
};

TEST_F(HwpWorkerTest, SendersInTurnAndTheDeadlineCountsFromQueueing) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> order;
  std::mutex order_mu;
  std::atomic<bool> a_running{false};
  auto job = [&](std::string name, bool block) {
    // The name and flag are copied, because the parameters of the outer lambda are gone by the
    // time the worker runs the inner one.
    return [&, name, block] {
      if (block) {
        a_running = true;
        released.wait();
      }
      std::lock_guard lock(order_mu);
      order.push_back(name);
      return name + " done";
    };
  };
  auto first = std::async(std::launch::async, [&] { return sender_.run(job("A", true), 60s); });
  // Once A runs it has left the queue, so a size of 1 in the next wait can come from B alone.
  waitUntil([&] { return a_running.load(); });
  // B fills the one place in the queue; C and D wait for room in the order they came.
  auto second = std::async(std::launch::async, [&] { return sender_.run(job("B", false), 60s); });
  waitUntil([&] { return queue_.size() == 1; });
  auto third = std::async(std::launch::async, [&] { return sender_.run(job("C", false), 60s); });
  // C must be seen waiting before D is started, otherwise the two threads could arrive in either
  // order.
  waitUntil([&] { return sender_.waitingForRoom() == 1; });
  auto fourth = std::async(std::launch::async, [&] { return sender_.run(job("D", false), 60s); });
  waitUntil([&] { return sender_.waitingForRoom() == 2; });
  // Longer than a deadline passes while C and D wait: their deadlines have not begun.
  clock_.ms = 100'000;
  release.set_value();
  for (auto* f : {&first, &second, &third, &fourth}) {
    HwpSendResult r = f->get();
    EXPECT_FALSE(r.timed_out);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(HwpWorkerTest, ASenderThatGaveUpNeverBlocksTheWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> late_job_ran{false};
  std::atomic<bool> running{false};
  auto blocker = std::async(std::launch::async, [&] {
    return sender_.run([&] { running = true; released.wait(); return std::string(); }, 60s);
  });
  waitUntil([&] { return running.load(); });
  // The blocker still holds the one worker thread, so this job cannot have started when its zero
  // timeout ends.
  HwpSendResult gave_up = sender_.run([&] { late_job_ran = true; return std::string("late"); }, 0ms);
  EXPECT_TRUE(gave_up.timed_out);
  release.set_value();
  EXPECT_FALSE(blocker.get().timed_out);
  // This job queues behind the abandoned one, so its reply proves the worker has already passed
  // that one and the flag can be checked without a race.
  HwpSendResult next = sender_.run([] { return std::string("next"); }, 60s);
  // The job given up on is skipped: nobody waits for what it would write.
  EXPECT_FALSE(late_job_ran);
  EXPECT_EQ(next.error, "next");
}

TEST_F(HwpWorkerTest, AStaleObjectIsRecreated) {
  const int stale_before = countInRing("[HWP-Worker] COM object stale, recreating...");
  auto ensure = [&] { return sender_.run([&] { return worker_.ensureHwpObject(); }, 60s); };
  EXPECT_EQ(ensure().error, "");
  // The second call finds the object and probes it, which is why the log below ends with a single
  // get:Version after the three set-up entries.
  EXPECT_EQ(ensure().error, "");
  // An assertion that stops the test, since the next lines index the first element.
  ASSERT_EQ(automation_.created.size(), 1u);
  EXPECT_EQ(automation_.created[0]->log(),
            (std::vector<std::string>{"call:RegisterModule", "call:SetMessageBoxMode", "put:Visible=false", "get:Version"}));
  automation_.created[0]->alive = false;  // its process ended from outside
  EXPECT_EQ(ensure().error, "");
  EXPECT_EQ(automation_.created.size(), 2u);
  EXPECT_EQ(countInRing("[HWP-Worker] COM object stale, recreating..."), stale_before + 1);
  EXPECT_GE(countInRing("[HWP-Worker] COM object created via HWPFrame.HwpObject"), 2);
}

TEST_F(HwpWorkerTest, WithoutAProgIdEveryJobFailsAndTheWorkerGoesOn) {
  // With no conversion set and no work_func, the job falls through to ensureHwpObject, whose error
  // text becomes the reply. Each of the two jobs tries both ids, which gives the four attempts
  // checked below.
  automation_.registered.clear();
  for (int i = 0; i < 2; ++i) {
    HwpTask conversion;
    conversion.input_path = "in.hwp";
    conversion.output_path = "out.pdf";
    conversion.output_type = "pdf";
    EXPECT_EQ(sender_.send(std::move(conversion), 60s).error, kHwpObjectFailed);
  }
  EXPECT_EQ(automation_.attempts, (std::vector<std::string>{"HWPFrame.HwpObject", "Hwp.HwpObject", "HWPFrame.HwpObject", "Hwp.HwpObject"}));
  // The first id still fails here, so success shows the fallback to the second one.
  automation_.registered = {"Hwp.HwpObject"};
  EXPECT_EQ(sender_.run([&] { return worker_.ensureHwpObject(); }, 60s).error, "");
}

TEST_F(HwpWorkerTest, AThrowingJobIsAnsweredAndTheNextRuns) {
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  EXPECT_EQ(sender_.run([]() -> std::string { throw std::runtime_error("boom"); }, 60s).error, "HWP worker panic: boom");
  EXPECT_GE(countInRing("[HWP-Worker] Recovered from panic: boom"), 1);
  EXPECT_EQ(sender_.run([] { return std::string("fine"); }, 60s).error, "fine");
}

TEST_F(HwpWorkerTest, QuitHwpRunsAsAJobAndForgetsTheObject) {
  HwpJobs jobs(worker_, sender_);
  EXPECT_EQ(sender_.run([&] { return worker_.ensureHwpObject(); }, 60s).error, "");
  jobs.QuitHwp();
  auto log = automation_.created[0]->log();
  EXPECT_EQ(log.back(), "call:Quit");
  // The next job makes a new object.
  EXPECT_EQ(sender_.run([&] { return worker_.ensureHwpObject(); }, 60s).error, "");
  EXPECT_EQ(automation_.created.size(), 2u);
}

TEST(HwpWorkerOnce, StartsOneLoop) {
  FakeHwpAutomation automation;
  testing::WorkerRig rig(automation);
  int started = 0;
  // The starter counts and drops the loop it is given, so no thread runs and the rig has nothing
  // to join.
  for (int i = 0; i < 3; ++i) rig.worker.startOnce([&](std::function<void()>) { ++started; });
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace kestrowan::documents
