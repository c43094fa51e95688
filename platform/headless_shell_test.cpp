// The headless shell's run() returns only once the start-up thread it began has ended: the owner
// of the start-up callback may go away as soon as run() returns.
#include "platform/headless_shell.h"

#include <gtest/gtest.h>

#include <stdlib.h>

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

}  // namespace
}  // namespace kestrowan::platform
