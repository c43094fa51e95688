#pragma once
// The loop that replays the school server's write queue: every 15 seconds, unless the program is
// in personal mode, it asks the school server whether it answers and, when it does, replays.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace kestrowan::core {

inline constexpr std::chrono::seconds kOfflineSyncInterval{15};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

// The real clock; a stop request cuts a sleep short.
class SteadySleeper : public Sleeper {
 public:
  explicit SteadySleeper(std::stop_token stop = {}) : stop_(std::move(stop)) {}
  void sleepFor(std::chrono::milliseconds duration) override;

 private:
  std::stop_token stop_;
};

struct OfflineSyncSeams {
  std::function<bool()> is_personal_mode;                        // IsPersonalMode
  std::function<std::string()> api_base;                         // apiBase, read under stateMu
  std::function<bool(const std::string&)> check_connection;      // CheckConnection (health check)
  std::function<void()> sync_offline_data;                       // SyncOfflineData (the replay)
};

class OfflineSyncWorker {
 public:
  OfflineSyncWorker(OfflineSyncSeams seams, Sleeper& sleeper);

  // One round: sleep, then at most one health check and one replay. A seam that throws only
  // ends this round; a stop requested during the sleep ends it before the check.
  void runOnce(const std::stop_token& stop = {});
  // Rounds until a stop is requested.
  void run(const std::stop_token& stop);

 private:
  OfflineSyncSeams seams_;
  Sleeper& sleeper_;
};

// Runs the loop on the calling thread with the real clock until a stop is requested (start-up
// gives it a thread of its own).
void startOfflineSyncWorker(OfflineSyncSeams seams, std::stop_token stop);

}  // namespace kestrowan::core
