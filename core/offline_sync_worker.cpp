/*
 * Replays queued offline work in rounds on the calling thread. startOfflineSyncWorker gives the
 * sleeper and the loop the same stop token, and each round passes mode, address and health check
 * in that order before it replays.
 */
#include "core/offline_sync_worker.h"

#include <exception>

#include "base/log.h"
#include "base/worker_threads.h"

namespace kestrowan::core {

void SteadySleeper::sleepFor(std::chrono::milliseconds duration) { base::sleepUnlessStopped(stop_, duration); }

OfflineSyncWorker::OfflineSyncWorker(OfflineSyncSeams seams, Sleeper& sleeper)
    : seams_(std::move(seams)), sleeper_(sleeper) {}

void OfflineSyncWorker::runOnce(const std::stop_token& stop) {
  // Sleeping first means a round that returns early or throws still costs a full interval, so the
  // loop cannot spin.
  sleeper_.sleepFor(kOfflineSyncInterval);
  if (stop.stop_requested()) return;
  try {
    // No chosen mode counts as not personal, so the loopback default is checked then.
    if (seams_.is_personal_mode && seams_.is_personal_mode()) return;
    const std::string base = seams_.api_base ? seams_.api_base() : std::string();
    // An unset address or check ends the round just as a server that is down does.
    if (base.empty() || !seams_.check_connection || !seams_.check_connection(base)) return;
    if (seams_.sync_offline_data) seams_.sync_offline_data();
  } catch (const std::exception& e) {
    base::logf("offline sync round failed: {}", e.what());
  } catch (...) {
    base::logLine("offline sync round failed");
  }
}

void OfflineSyncWorker::run(const std::stop_token& stop) {
  while (!stop.stop_requested()) runOnce(stop);
}

void startOfflineSyncWorker(OfflineSyncSeams seams, std::stop_token stop) {
  SteadySleeper sleeper(stop);
  OfflineSyncWorker worker(std::move(seams), sleeper);
  worker.run(stop);
}

}  // namespace kestrowan::core
