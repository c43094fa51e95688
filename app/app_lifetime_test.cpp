// The whole application object under a temporary profile: started, stopped and destroyed, it
// leaves no thread of its own behind and its stores closed, with no -wal beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/app.h"
#include "core/test_profile.h"
#include "knowledge/rag_db.h"
#include "session/session_test_support.h"

namespace kestrowan::app {
namespace {

using core::test_support::ScopedEnv;
namespace fs = std::filesystem;

size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class AppLifetimeTest : public core::test_support::TempProfile {
 protected:
  fs::path dir(const char* name) {
    const fs::path path = root() / name;
    fs::create_directories(path);
    return path;
  }

  ScopedEnv local_{"LOCALAPPDATA", dir("localappdata").string()};
  ScopedEnv data_{"XDG_DATA_HOME", dir("data").string()};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir("runtime").string()};
  ScopedEnv tmp_{"TMPDIR", dir("tmp").string()};
  // Nothing listens on port 9: the start-up's status, update and school checks fail at once.
  ScopedEnv sync_{"FORCE_SYNC_URL", std::string("http://127.0.0.1:9")};
  ScopedEnv neis_{"NEIS_API_BASE_URL", std::string("http://127.0.0.1:9")};
};

TEST_F(AppLifetimeTest, StartedStoppedAndDestroyedTwiceLeavesNoThreadAndNoWal) {
  const size_t before = threadCount();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto app = NewApp();
    auto window = std::make_shared<session::test_support::RecordingWindow>();
    app->startup(window);
    EXPECT_GT(threadCount(), before) << "start-up left its workers running";
    ASSERT_TRUE(app->core().secure.store()) << "the store opened";
    ASSERT_TRUE(app->knowledge().slot().rag()) << "the knowledge base opened";
    const fs::path stores[] = {app->core().paths.store_dir / "secure_local.db", knowledge::localRAGDBPath().path};
    for (const fs::path& store : stores) {
      EXPECT_TRUE(fs::exists(store.string() + "-wal")) << store << " is written through its -wal while open";
    }

    EXPECT_TRUE(app->stop(std::chrono::seconds(30)));
    app.reset();
    EXPECT_EQ(threadCount(), before);
    for (const fs::path& store : stores) {
      EXPECT_TRUE(fs::exists(store));
      EXPECT_FALSE(fs::exists(store.string() + "-wal")) << store << " closed with the object";
    }
  }
}

// A thread that still holds both stores when the program quits (a call stuck past the deadline)
// does not keep them open: they are closed under it, and what it does next fails as a store
// error rather than writing to a file that is gone.
TEST_F(AppLifetimeTest, TheStoresCloseEvenWhileAThreadStillHoldsThem) {
  auto app = NewApp();
  app->startup(std::make_shared<session::test_support::RecordingWindow>());
  std::shared_ptr<core::Store> held_store = app->core().secure.store();
  std::shared_ptr<knowledge::LocalRAG> held_rag = app->knowledge().slot().rag();
  ASSERT_TRUE(held_store && held_rag);
  const fs::path stores[] = {held_store->path(), knowledge::localRAGDBPath().path};
  for (const fs::path& store : stores) ASSERT_TRUE(fs::exists(store.string() + "-wal")) << store;

  EXPECT_TRUE(app->stop(std::chrono::seconds(30)));
  app->closeStores();
  for (const fs::path& store : stores) EXPECT_FALSE(fs::exists(store.string() + "-wal")) << store;
  EXPECT_THROW(held_store->with([](core::Connection& c) { c.exec("SELECT 1"); }), core::StoreError);
  held_rag.reset();
  held_store.reset();
}

TEST_F(AppLifetimeTest, AfterTheStopNoCallRunsAndStartUpDoesNothing) {
  auto app = NewApp();
  ASSERT_TRUE(app->stop(std::chrono::seconds(30)));
  const auto outcome = app->binder().invoke("GetLockTimeout", "[]");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "프로그램을 종료하고 있습니다.");
  const size_t before = threadCount();
  app->startup(std::make_shared<session::test_support::RecordingWindow>());
  EXPECT_EQ(threadCount(), before) << "a start-up after the stop starts nothing";
  EXPECT_FALSE(app->core().secure.store()) << "nor opens the store";
}

}  // namespace
}  // namespace kestrowan::app
