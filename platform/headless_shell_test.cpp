// The headless shell's run() returns only once the start-up thread it began has ended: the owner
// of the start-up callback may go away as soon as run() returns.
#include "platform/headless_shell.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bridge/assets.h"
#include "bridge/call_target.h"

namespace kestrowan::platform {
namespace {

class NoCalls : public bridge::CallTarget {
 public:
  std::vector<std::string> operationNames() const override { return {}; }
  bridge::CallOutcome invoke(const std::string&, const std::string&) override { return {}; }
};

TEST(HeadlessShellTest, QuitAtOnceStillWaitsForTheStartUpThread) {
  ::setenv("KESTROWAN_UI_PORT", "0", 1);
  const bridge::AssetMap assets;
  NoCalls calls;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // Shared with the thread, so a thread outliving run() does not write into a freed frame.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ShellOptions options;
    options.assets = &assets;
    options.bound = &calls;
    options.on_startup = [ended](std::shared_ptr<WindowContext> ctx) {
      ctx->quit();
      // Still at work well after the loop has ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ended->store(true);
    };
    EXPECT_EQ(makeHeadlessShell()->run(options), std::nullopt);
    EXPECT_TRUE(ended->load()) << "run() returned while the start-up thread still ran";
  }
  ::unsetenv("KESTROWAN_UI_PORT");
}

std::atomic<int> sentinel_hits{0};
void sentinel(int) { sentinel_hits.fetch_add(1); }

// Whichever thread the kernel hands the signal to, the shell returns in order, and the process's
// own action for it is back afterwards.
TEST(HeadlessShellTest, SigintAndSigtermEndTheRunAndLeaveTheEarlierActionInPlace) {
  ::setenv("KESTROWAN_UI_PORT", "0", 1);
  const bridge::AssetMap assets;
  NoCalls calls;
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    struct sigaction mine {}, before {};
    mine.sa_handler = sentinel;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(sig, &mine, &before), 0);
    sentinel_hits = 0;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ShellOptions options;
    options.assets = &assets;
    options.bound = &calls;
    options.on_startup = [sig, ended](std::shared_ptr<WindowContext>) {
      // From a thread of its own, as a teacher's Ctrl-C or the session's end comes.
      std::thread([sig] { ::kill(::getpid(), sig); }).join();
      ended->store(true);
    };
    EXPECT_EQ(makeHeadlessShell()->run(options), std::nullopt);
    EXPECT_TRUE(ended->load());
    EXPECT_EQ(sentinel_hits.load(), 0) << "the shell's run did not take the signal";
    ::kill(::getpid(), sig);
    EXPECT_EQ(sentinel_hits.load(), 1) << "the earlier action did not come back";
    ::sigaction(sig, &before, nullptr);
  }
  ::unsetenv("KESTROWAN_UI_PORT");
}

}  // namespace
}  // namespace kestrowan::platform
