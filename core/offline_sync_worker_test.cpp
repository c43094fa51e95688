/*
 * Drives the sync loop through fake seams that count health checks and replays. Most of the work
 * is done by calling runOnce by hand on a clock that jumps forward with each sleep, so minutes of
 * rounds pass at once. The last test runs the real loop on a thread and stops it.
 */
#include "core/offline_sync_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrowan::core {
namespace {

// A clock that only moves when the worker sleeps.
class FakeSleeper : public Sleeper {
 public:
  void sleepFor(std::chrono::milliseconds duration) override {
    // Advancing before the seams run makes each recorded time the end of that round's sleep.
    now += duration;
    sleeps.push_back(duration);
  }
  std::chrono::milliseconds now{0};
  std::vector<std::chrono::milliseconds> sleeps;
};

// Both lists hold readings of the fake clock, taken at the moment the worker calls the seam.
struct Recorder {
  std::vector<std::pair<std::chrono::milliseconds, std::string>> checks;  // when, which base
  std::vector<std::chrono::milliseconds> replays;
};

TEST(OfflineSyncWorkerTest, RoundsByModeAndServer) {
  const struct {
    const char* name;
    bool personal;
    std::string base;
    bool server_up;
    size_t checks_per_round;
    size_t replays_per_round;
  } cases[] = {
      {"personal mode: nothing at all", true, "https://sync.example", true, 0, 0},
      {"school mode, server down: one check, no replay", false, "http://127.0.0.1:5200", false, 1, 0},
      {"school mode, server up: check and replay", false, "http://10.1.2.3:5200", true, 1, 1},
      {"no mode chosen counts as school: the loopback default is checked", false, "http://127.0.0.1:5200", true, 1, 1},
      {"empty base address: no check", false, "", true, 0, 0},
  };
  constexpr int kRounds = 3;
  for (const auto& c : cases) {
    FakeSleeper clock;
    Recorder seen;
    OfflineSyncSeams seams;
    // The seams hold references to this iteration's locals, which outlive the worker because it is
    // declared after them.
    seams.is_personal_mode = [&] { return c.personal; };
    seams.api_base = [&] { return c.base; };
    seams.check_connection = [&](const std::string& base) {
      seen.checks.emplace_back(clock.now, base);
      return c.server_up;
    };
    seams.sync_offline_data = [&] { seen.replays.push_back(clock.now); };
    OfflineSyncWorker worker(seams, clock);
    // Without an argument runOnce gets an empty stop token, which never reports a stop, so each
    // round runs past its sleep.
    for (int i = 0; i < kRounds; ++i) worker.runOnce();

    // The sleep is owed in every case, also where the round then does nothing.
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(kRounds, kOfflineSyncInterval)) << c.name;
    // One check per round over three rounds gives 3 entries, stamped 15, 30 and 45 seconds.
    ASSERT_EQ(seen.checks.size(), c.checks_per_round * kRounds) << c.name;
    ASSERT_EQ(seen.replays.size(), c.replays_per_round * kRounds) << c.name;
    for (size_t i = 0; i < seen.checks.size(); ++i) {
      // The first check comes one interval after start, then one per interval.
      EXPECT_EQ(seen.checks[i].first, kOfflineSyncInterval * static_cast<int>(i + 1)) << c.name;
      EXPECT_EQ(seen.checks[i].second, c.base) << c.name;
    }
    for (size_t i = 0; i < seen.replays.size(); ++i) {
      EXPECT_EQ(seen.replays[i], kOfflineSyncInterval * static_cast<int>(i + 1)) << c.name;
    }
  }
}

TEST(OfflineSyncWorkerTest, AFailingRoundDoesNotStopTheLoop) {
  FakeSleeper clock;
  int round = 0;
  int replays = 0;
  OfflineSyncSeams seams;
  seams.is_personal_mode = [] { return false; };
  seams.api_base = [] { return std::string("http://127.0.0.1:5200"); };
  seams.check_connection = [&](const std::string&) {
    // Round 1 throws here and never reaches the replay, round 2 throws in the replay, and round 3
    // completes. That makes three checks but only two replays.
    if (++round == 1) throw std::runtime_error("health check broke");
    return true;
  };
  seams.sync_offline_data = [&] {
    if (++replays == 1) throw std::runtime_error("replay broke");
  };
  OfflineSyncWorker worker(seams, clock);
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(worker.runOnce());
  EXPECT_EQ(round, 3);
  EXPECT_EQ(replays, 2);
}

TEST(OfflineSyncWorkerTest, ModeChangesBetweenRoundsAreSeen) {
  FakeSleeper clock;
  bool personal = false;
  int checks = 0;
  OfflineSyncSeams seams;
  seams.is_personal_mode = [&] { return personal; };
  seams.api_base = [] { return std::string("http://127.0.0.1:5200"); };
  seams.check_connection = [&](const std::string&) {
    ++checks;
    return false;
  };
  OfflineSyncWorker worker(seams, clock);
  worker.runOnce();
  // The seam captures the flag by reference and the worker asks it again each round, so the two
  // rounds after this line return before the check and the count stays at 1.
  personal = true;
  worker.runOnce();
  worker.runOnce();
  EXPECT_EQ(checks, 1);
}

// The real loop on its own thread: a stop asked for mid-sleep ends it at once, with no check or
// replay after the stop.
TEST(OfflineSyncWorkerTest, AStopCutsTheSleepShortAndEndsTheLoop) {
  std::atomic<int> checks{0};
  OfflineSyncSeams seams;
  seams.is_personal_mode = [] { return false; };
  seams.api_base = [] { return std::string("http://127.0.0.1:5200"); };
  seams.check_connection = [&](const std::string&) {
    ++checks;
    return true;
  };
  seams.sync_offline_data = [] { ADD_FAILURE() << "replayed after the stop"; };
  std::jthread loop([seams](std::stop_token stop) { startOfflineSyncWorker(seams, stop); });
  // The stop may land before the thread enters the loop or during its first sleep. In the first
  // case run starts no round, in the second runOnce returns right after the sleep, so no check
  // happens either way.
  loop.request_stop();
  loop.join();  // hangs for good without the stop: every round sleeps 15 s, forever
  EXPECT_EQ(checks.load(), 0);
}

}  // namespace
}  // namespace kestrowan::core
