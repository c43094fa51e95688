#include "core/offline_sync_worker.h"

#include <exception>
#include <thread>

#include "base/log.h"

namespace kestrowan::core {

void SteadySleeper::sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

OfflineSyncWorker::OfflineSyncWorker(OfflineSyncSeams seams, Sleeper& sleeper)
    : seams_(std::move(seams)), sleeper_(sleeper) {}

void OfflineSyncWorker::runOnce() {
  sleeper_.sleepFor(kOfflineSyncInterval);
  try {
    // No chosen mode counts as not personal, so the loopback default is checked then.
    if (seams_.is_personal_mode && seams_.is_personal_mode()) return;
    const std::string base = seams_.api_base ? seams_.api_base() : std::string();
    if (base.empty() || !seams_.check_connection || !seams_.check_connection(base)) return;
    if (seams_.sync_offline_data) seams_.sync_offline_data();
  } catch (const std::exception& e) {
    base::logf("offline sync round failed: {}", e.what());
  } catch (...) {
    base::logLine("offline sync round failed");
  }
}

void OfflineSyncWorker::runForever() {
  for (;;) runOnce();
}

void startOfflineSyncWorker(OfflineSyncSeams seams) {
  SteadySleeper sleeper;
  OfflineSyncWorker worker(std::move(seams), sleeper);
  worker.runForever();
}

}  // namespace kestrowan::core
