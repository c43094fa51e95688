#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/event_sink.h"

namespace kestrowan::app {
namespace {

// Keeps only the names of emitted events; the payload is dropped.
class RecordingContext : public platform::WindowContext {
 public:
  void emitEvent(const std::string& name, const base::Json&) override { events.push_back(name); }
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void quit() override {}
  // Must return a reference and has no dialogs to give, so a call here ends the test run.
  platform::Dialogs& dialogs() override { std::abort(); }
  std::vector<std::string> events;
};

// The steps it hands out hold a pointer to it, so it must outlive them. It takes no lock: use it
// only where steps run one at a time.
struct Recorder {
  std::vector<std::string> calls;
  std::function<void()> step(const std::string& name) {
    return [this, name] { calls.push_back(name); };
  }
  std::function<StepError()> failing(const std::string& name, std::string err) {
    return [this, name, err] {
      calls.push_back(name);
      return StepError(err);
    };
  }
};

TEST(Startup, RunsEveryStepInOrderAndGoesOnAfterFailures) {
  Recorder r;
  StartupSteps s;
  s.store_context = [&](std::shared_ptr<platform::WindowContext>) { r.calls.push_back("ctx"); };
  s.stop_word_processor = r.step("stop_hwp");
  s.check_hancom = r.step("check_hancom");
  s.start_hwp_worker = r.step("hwp_worker");
  s.init_local_rag = r.failing("rag", "no rag");
  s.init_crypto_key = r.failing("key", "no key");
  s.init_secure_db = [&](const std::function<void()>& await_key) -> StepError {
    // Reports the key's failure here, ahead of the store's. runStartup calls the same function
    // again after this step, which then does nothing, so the message is printed once.
    await_key();
    r.calls.push_back("db");
    return StepError("corrupt");
  };
  s.load_app_mode = r.step("mode");
  s.tidy_private_folders = r.step("tidy");
  s.register_startup = r.step("autostart");
  s.start_offline_sync_worker = r.step("offline_sync");
  s.resolve_endpoints = r.step("endpoints");
  s.check_system_status = r.step("status");
  s.run_tray = r.step("tray");
  s.check_for_update = r.step("update");

  std::vector<std::string> threads;
  testing::internal::CaptureStdout();
  // Runs each thread's work at once and then notes the last step it made. The word processor's
  // three steps share one thread, so only "hwp_worker" appears for them, and steps missing from
  // this list, such as "mode" and "tidy", ran on the caller's thread.
  runStartup(s, nullptr, [&](std::function<void()> fn) {
    fn();
    threads.push_back(r.calls.back());
  });
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(r.calls, (std::vector<std::string>{"ctx", "key", "db", "mode", "rag", "stop_hwp", "check_hancom",
                                               "hwp_worker", "tidy", "autostart", "offline_sync", "endpoints", "status",
                                               "tray", "update"}));
  EXPECT_EQ(threads, (std::vector<std::string>{"key", "rag", "hwp_worker", "autostart", "offline_sync", "endpoints", "status",
                                               "tray", "update"}));
  EXPECT_EQ(printed,
            "[Security] Failed to init local crypto key: no key\n"
            "[DB] Failed to initialize secure db: corrupt\n"
            "[RAG] Failed to initialize local RAG engine: no rag\n");
}

TEST(Startup, TheKeyAndTheStoreWaitNeitherForTheKnowledgeBaseNorForTheWordProcessor) {
  // Holds the knowledge base and the word processor's check until the test lets go. Were
  // runStartup to wait for either, it would never return.
  std::promise<void> release_held;
  std::shared_future<void> held_released = release_held.get_future().share();
  std::mutex mu;
  std::vector<std::string> calls;
  auto note = [&](const std::string& name) {
    std::lock_guard lock(mu);
    calls.push_back(name);
  };
  StartupSteps s;
  s.init_local_rag = [&]() -> StepError {
    held_released.wait();
    note("rag");
    return std::nullopt;
  };
  s.check_hancom = [&] {
    held_released.wait();
    note("check_hancom");
  };
  s.init_crypto_key = [&]() -> StepError {
    note("key");
    return std::nullopt;
  };
  s.init_secure_db = [&](const std::function<void()>& await_key) -> StepError {
    // The key is noted on another thread; waiting here is what puts "key" before "db".
    await_key();
    note("db");
    return std::nullopt;
  };
  s.load_app_mode = [&] { note("mode"); };
  std::vector<std::thread> threads;
  runStartup(s, nullptr, [&](std::function<void()> fn) { threads.emplace_back(std::move(fn)); });
  {
    std::lock_guard lock(mu);
    // Both held steps are still blocked, so exactly these three can have been noted.
    EXPECT_EQ(calls, (std::vector<std::string>{"key", "db", "mode"}));
  }
  // Must come before the joins, which would otherwise wait for the held steps for ever.
  release_held.set_value();
  for (auto& t : threads) t.join();
  // The three from before plus the two released. Those run on separate threads in either order, so
  // only their presence is checked.
  EXPECT_EQ(calls.size(), 5u);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "rag"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "check_hancom"), calls.end());
}

// The store's file is made while the key is, and the store waits for the key only where it is
// published; a store that fails before that still has the key made, and both failures are told
// in that order.
TEST(Startup, TheKeyAndTheStoresFileAreMadeSideBySide) {
  for (const bool store_fails : {false, true}) {
    // Made anew for each round, since a promise can be fulfilled only once.
    std::promise<void> store_file_made;
    auto made = store_file_made.get_future().share();
    std::vector<std::string> calls;
    std::mutex mu;
    auto note = [&](const std::string& name) {
      std::lock_guard lock(mu);
      calls.push_back(name);
    };
    StartupSteps s;
    s.init_crypto_key = [&]() -> StepError {
      // Bounded: one after the other, this would wait for ever.
      EXPECT_EQ(made.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      note("key");
      return StepError("no key");
    };
    s.init_secure_db = [&](const std::function<void()>& await_key) -> StepError {
      // Noted before the promise is fulfilled, so "store file" always precedes "key", which waits
      // for it.
      note("store file");
      store_file_made.set_value();
      // Leaves without calling await_key. runStartup then waits for the key itself, so "key" still
      // comes before "mode" and its message before the store's.
      if (store_fails) return StepError("corrupt");
      await_key();
      note("published");
      return std::nullopt;
    };
    s.load_app_mode = [&] { note("mode"); };
    std::vector<std::thread> threads;
    testing::internal::CaptureStdout();
    runStartup(s, nullptr, [&](std::function<void()> fn) { threads.emplace_back(std::move(fn)); });
    const std::string printed = testing::internal::GetCapturedStdout();
    // A std::thread destroyed while joinable ends the program, so each is joined before the round
    // closes.
    for (auto& t : threads) t.join();
    const std::vector<std::string> want = store_fails ? std::vector<std::string>{"store file", "key", "mode"}
                                                      : std::vector<std::string>{"store file", "key", "published", "mode"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(printed, store_fails ? "[Security] Failed to init local crypto key: no key\n"
                                     "[DB] Failed to initialize secure db: corrupt\n"
                                   : "[Security] Failed to init local crypto key: no key\n");
  }
}

TEST(EventSink, DropsEventsUntilTheContextIsStored) {
  core::AppState state;
  core::ContextEventSink sink(state);
  sink.emit("lock_timeout_changed", 5);  // before start-up: no context, nothing happens
  auto ctx = std::make_shared<RecordingContext>();
  state.setCtx(ctx);
  sink.emit("lock_timeout_changed", 10);
  // One entry, not two: the earlier event was not kept for later delivery.
  EXPECT_EQ(ctx->events, std::vector<std::string>{"lock_timeout_changed"});
}

}  // namespace
}  // namespace kestrowan::app
