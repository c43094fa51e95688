/*
 * Tests the app mode, the lock timeout and the activity log against a SQLite file in a temporary
 * folder. The fixture begins with no store published, so a test meets the failing paths until it
 * calls open(). Settings go through the shared SecureStore to the database, while AppState holds
 * the mode and base address in memory; the mode tests compare the two. Two tests run threads to
 * check that memory and the stored row stay in step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/activity_log.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/lock_timeout.h"
#include "core/op_error.h"
#include "core/returned_error.h"
#include "core/schema.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

using test_support::returnedError;

// Keeps events in the order emitted, so a test can also show that a refused change emitted none.
// It has no lock: the tests using it emit from one thread.
class RecordingSink : public EventSink {
 public:
  void emit(const std::string& name, const base::Json& payload) override {
    events.emplace_back(name, payload);
  }
  std::vector<std::pair<std::string, base::Json>> events;
};

class SettingsTest : public test_support::TempProfile {
 protected:
  // Publishes into the same `secure` that settings was built on, so objects made before open()
  // find the store afterwards.
  void open() { secure.publishStore(test_support::openWithSchema(root() / "store" / "secure_local.db")); }
  SecureStore secure;
  AppSettings settings{secure};
  AppState state;
};

TEST_F(SettingsTest, WithoutTheStoreReadsAreEmptyAndWritesFail) {
  EXPECT_EQ(settings.getAppSetting("app_mode"), "");
  // A failed write comes back as an optional error text, empty on success; SetLockTimeout below
  // throws OpError instead.
  EXPECT_EQ(settings.setAppSetting("app_mode", "school"), "secure DB not initialized");
  AppMode mode(state, settings, [] { return "https://sync.example"; });
  EXPECT_EQ(mode.GetAppMode(), "");
  EXPECT_FALSE(mode.IsPersonalMode());
  EXPECT_NO_THROW(mode.ClearAppMode());
  EXPECT_EQ(returnedError([&] { mode.SetAppMode("school"); }), "secure DB not initialized");
  RecordingSink sink;
  LockTimeout lock(settings, sink);
  EXPECT_EQ(lock.GetLockTimeout(), 20);
  EXPECT_THROW(lock.SetLockTimeout(30), OpError);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(SettingsTest, UpsertKeepsOneRowAndStampsIt) {
  open();
  EXPECT_FALSE(settings.setAppSetting("k", "one"));
  EXPECT_FALSE(settings.setAppSetting("k", "two"));
  EXPECT_EQ(settings.getAppSetting("k"), "two");
  EXPECT_EQ(settings.getAppSetting("absent"), "");
  EXPECT_EQ(test_support::countRows(*secure.store(), "app_settings"), 1);
  // A table that cannot be read gives "" rather than an error.
  secure.store()->with([](Connection& c) { c.exec("DROP TABLE app_settings"); });
  EXPECT_EQ(settings.getAppSetting("k"), "");
  EXPECT_TRUE(settings.setAppSetting("k", "three").has_value());
  secure.store()->with([](Connection& c) { c.exec(kAppSettingsTableSql); });
  // The failure does not stick: with the table back, the same settings object writes again.
  EXPECT_FALSE(settings.setAppSetting("k", "three"));
}

TEST_F(SettingsTest, ModeRules) {
  open();
  AppMode mode(state, settings, [] { return "https://sync.example"; });
  mode.SetAppMode("  school \t");
  EXPECT_EQ(settings.getAppSetting("app_mode"), "school");
  EXPECT_EQ(state.modeAndBase(), std::make_pair(std::string("school"), std::string("http://127.0.0.1:5200")));

  // Trimmed but not lower-cased: " School " is refused as "School", and the mode set before stays.
  EXPECT_EQ(returnedError([&] { mode.SetAppMode(" School "); }), "invalid mode: School");
  EXPECT_EQ(state.appMode(), "school");

  mode.SetAppMode("personal");
  EXPECT_TRUE(mode.IsPersonalMode());
  EXPECT_EQ(state.apiBase(), "https://sync.example");

  mode.ClearAppMode();
  EXPECT_EQ(mode.GetAppMode(), "");
  EXPECT_EQ(state.apiBase(), "https://sync.example");  // the base address stays
  EXPECT_EQ(settings.getAppSetting("app_mode"), "");

  // Memory is empty after the clear, so GetAppMode turns to the store. "Personal" is no exact
  // match and counts as no mode; that answer is not kept, so the corrected value is found next.
  settings.setAppSetting("app_mode", "Personal");  // written by hand
  EXPECT_EQ(mode.GetAppMode(), "");
  settings.setAppSetting("app_mode", "personal");
  EXPECT_EQ(mode.GetAppMode(), "personal");  // loaded on demand
}

TEST_F(SettingsTest, ConcurrentModeChangesLeaveAPairThatBelongsTogether) {
  open();
  AppMode mode(state, settings, [] { return "https://sync.example"; });
  auto flip = [&](const char* m) {
    for (int i = 0; i < 1000; ++i) mode.SetAppMode(m);
  };
  std::thread a(flip, "school");
  std::thread b(flip, "personal");
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::thread watcher([&] {
    while (!done) {
      // Both values come from one call; read separately, they could straddle a change and report a
      // false mismatch.
      const auto [m, base] = state.modeAndBase();
      // Counts "school" with the sync address, or another mode with the local one. The empty mode
      // before the first change is skipped.
      if (!m.empty() && (m == "school") != (base == "http://127.0.0.1:5200")) ++mismatches;
    }
  });
  a.join();
  b.join();
  done = true;
  watcher.join();
  EXPECT_EQ(mismatches.load(), 0);
  const auto [m, base] = state.modeAndBase();
  // Either thread may finish last, so the expected address follows from the mode that won.
  EXPECT_EQ(base, m == "school" ? "http://127.0.0.1:5200" : "https://sync.example");
  EXPECT_EQ(settings.getAppSetting("app_mode"), m);  // store and memory agree
}

TEST_F(SettingsTest, LoadOnDemandDoesNotUndoAConcurrentClear) {
  open();
  settings.setAppSetting("app_mode", "personal");
  std::promise<void> entered;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::once_flag first;
  // The load has read "personal" and waits for the sync address while the clear comes in.
  AppMode mode(state, settings, [&] {
    // A promise can be set only once, and a second set_value would throw, should the address be
    // asked for again.
    std::call_once(first, [&] { entered.set_value(); });
    released.wait();
    return std::string("https://sync.example");
  });
  std::thread loader([&] { mode.GetAppMode(); });
  entered.get_future().wait();
  auto clearing = std::async(std::launch::async, [&] { mode.ClearAppMode(); });
  // Gives the clear time to overlap the load. The wait is bounded because a clear blocked behind
  // the load could not end before the release below.
  clearing.wait_for(std::chrono::milliseconds(100));
  release.set_value();
  loader.join();
  clearing.get();
  EXPECT_EQ(settings.getAppSetting("app_mode"), "");
  EXPECT_EQ(state.appMode(), "");  // the late load must not bring the cleared mode back
}

TEST_F(SettingsTest, LockTimeoutReading) {
  open();
  RecordingSink sink;
  LockTimeout lock(settings, sink);
  // Digits after leading spaces count and the rest is ignored: "30분" gives 30. Empty text, no
  // digits, zero or a negative gives 20; a number too large for an int ends at 1440.
  const std::pair<const char*, int> cases[] = {
      {"", 20}, {"0", 20}, {"-5", 20}, {"abc", 20}, {"45", 45}, {"30분", 30}, {"  30 minutes", 30}, {"99999999999", 1440},
  };
  for (const auto& [stored, expected] : cases) {
    settings.setAppSetting("lock_timeout", stored);
    EXPECT_EQ(lock.GetLockTimeout(), expected) << stored;
  }
}

TEST_F(SettingsTest, LockTimeoutWritingAndItsEvent) {
  open();
  RecordingSink sink;
  LockTimeout lock(settings, sink);
  // Zero is replaced before storing, so both the row and the event carry 20.
  lock.SetLockTimeout(0);
  EXPECT_EQ(settings.getAppSetting("lock_timeout"), "20");
  lock.SetLockTimeout(60);
  EXPECT_EQ(lock.GetLockTimeout(), 60);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].first, "lock_timeout_changed");
  EXPECT_EQ(sink.events[0].second, 20);
  EXPECT_EQ(sink.events[1].second, 60);
  // Writing refuses a value above the maximum, where reading caps it; the old value stays and no
  // event goes out.
  EXPECT_EQ(returnedError([&] { lock.SetLockTimeout(kMaxLockTimeout + 1); }), kLockTimeoutTooLong);
  EXPECT_EQ(lock.GetLockTimeout(), 60);
  EXPECT_EQ(sink.events.size(), 2u);
}

TEST_F(SettingsTest, ActivityLogNewestFirstWithLimits) {
  ActivityLog log(secure);
  log.logActivity("student.create", "student", "s1", "x");  // no store: nothing, no error
  EXPECT_THROW(log.GetActivityLog(10), OpError);
  open();
  EXPECT_EQ(log.GetActivityLog(10), "[]");
  // Inserted directly to fix created_at, so the JSON below can be compared exactly; one
  // transaction spares a commit per row.
  secure.store()->with([](Connection& c) {
    Transaction tx(c);
    auto stmt = c.prepare(
        "INSERT INTO local_activity_log (action, resource_type, resource_id, detail, created_at) "
        "VALUES ('student.update', 'student', ?, ?, '2025-03-01 00:15:30')");
    for (int i = 1; i <= 2100; ++i) {
      stmt.bindAll("s" + std::to_string(i), std::to_string(i) + "번 김철수");
      stmt.run();
      // SQLite refuses new bindings on a stepped statement until it is reset.
      stmt.reset();
    }
    tx.commit();
  });
  // 0, -1 and 5000 fall back to 200, while 2000 is still accepted. The 2100 rows exceed it, so the
  // limit decides the count.
  for (const auto& [limit, expected] : std::vector<std::pair<int, size_t>>{{0, 200}, {-1, 200}, {5000, 200}, {2000, 2000}, {3, 3}}) {
    EXPECT_EQ(base::parseJson(log.GetActivityLog(limit))->size(), expected) << limit;
  }
  // The inserted rows share one created_at, so the time cannot order them; the last inserted,
  // 2100, must come first.
  const auto first = (*base::parseJson(log.GetActivityLog(1)))[0];
  EXPECT_EQ(base::dumpJson(first),
            R"({"action":"student.update","created_at":"2025-03-01T00:15:30Z","detail":"2100번 김철수","id":2100,)"
            R"("resource_id":"s2100","resource_type":"student"})");
  log.ClearActivityLog();
  EXPECT_EQ(log.GetActivityLog(10), "[]");
}

}  // namespace
}  // namespace kestrowan::core
