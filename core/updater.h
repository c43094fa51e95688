#pragma once
// The auto-updater: reads the update manifest, waits out the regional delay, downloads the newer
// installer, checks it against the published SHA-256, announces it, and on the teacher's word
// hands over to the installer script and quits. At most one run is active at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/background_tasks.h"
#include "base/record.h"
#include "base/http_client.h"
#include "core/app_state.h"
#include "core/event_sink.h"
#include "core/version_compare.h"
#include "platform/opener.h"
#include "platform/update_installer.h"

namespace kestrowan::core {

inline constexpr char kNoDownloadedUpdate[] = "다운로드된 업데이트 파일이 없습니다";
// An installer larger than this is no installer of ours; the download stops there.
inline constexpr int64_t kMaxInstallerBytes = 1024LL * 1024 * 1024;
inline constexpr char kManifestPath[] = "/api/update/derezor/latest";

struct updateManifest {
  std::string app;
  std::string version;
  std::string published_at;
  std::string installer_url;
  std::string checksum_url;
  std::string notes;
};

// Waits and the clock; tests hand in one that does not really wait.
class UpdaterClock {
 public:
  virtual ~UpdaterClock() = default;
  // False when the wait was cut short because the program is ending.
  virtual bool sleepFor(std::chrono::milliseconds duration) = 0;
  virtual int64_t nowNanos() = 0;
  // Cuts every present and later wait short.
  virtual void stopWaiting() {}
};

class RealUpdaterClock : public UpdaterClock {
 public:
  bool sleepFor(std::chrono::milliseconds duration) override;
  int64_t nowNanos() override;
  void stopWaiting() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

// Go's compact duration text: "1m40s", "28m20s", "20s", "0s", "1h0m0s".
std::string formatDuration(std::chrono::nanoseconds d);

inline constexpr const char* kUpdateDownloadingEvent = "update:downloading";
inline constexpr const char* kUpdateReadyEvent = "update:ready";
inline constexpr const char* kUpdateRestartingEvent = "update:restarting";

// The payload of the three update events.
struct UpdateNotice {
  std::string version;
};
KESTROWAN_RECORD(UpdateNotice, version)

struct UpdaterDeps {
  AppState& state;
  EventSink& events;
  base::HttpClient& http;
  platform::Opener& opener;
  platform::UpdateInstaller& installer;
  UpdaterClock& clock;
  std::function<std::string()> update_url;
  std::function<std::string()> school_name;
  // The private per-user folder for the installer and the script.
  std::filesystem::path download_dir;
  std::function<void()> quit;
};

class Updater {
 public:
  explicit Updater(UpdaterDeps deps);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  void CheckForUpdate();
  // CheckForUpdate on a thread of its own; returns at once.
  void startCheckForUpdate();
  // Bound. Returns once the manifest has been judged; the download goes on in the background.
  void CheckForUpdateWithDelay(bool applyDelay);
  // Bound; a failure is a returned error.
  void ApplyUpdate();
  // Bound.
  std::string GetAppVersion() const { return kAppVersion; }
  // Bound. Only http, https and mailto addresses are handed to the system.
  void OpenExternalURL(const std::string& rawURL);

  std::chrono::nanoseconds getDelayByRegion(std::chrono::nanoseconds maxDelay);
  // Until the download thread of a run has ended (for tests and shutdown).
  void waitIdle() { tasks_.waitIdle(); }

 private:
  void performUpdateDownload(const std::string& installerURL, const std::string& checksumURL,
                             const std::string& version, bool applyDelay);
  std::optional<std::string> downloadFile(const std::string& url, const std::filesystem::path& filepath);
  std::optional<std::string> verifyDownloadedFile(const std::filesystem::path& filePath, const std::string& checksumURL,
                                                  std::string& digest);
  void endRun();

  UpdaterDeps deps_;
  std::mutex run_mu_;
  bool running_ = false;  // guarded by run_mu_
  // The digest the recorded installer was verified with, checked again before it is run.
  std::string verified_digest_;  // guarded by run_mu_
  base::BackgroundTasks tasks_;
};

// A value, or the error text of its failure.
template <typename T>
struct Fetched {
  std::optional<T> value;
  std::string error;
};

Fetched<updateManifest> fetchUpdateManifest(base::HttpClient& http, const std::string& url,
                                            const std::string& userAgent);
Fetched<std::string> fetchExpectedChecksum(base::HttpClient& http, const std::string& url);
// 64 lower-case hexadecimal digits.
Fetched<std::string> computeSHA256(const std::filesystem::path& filePath);
// An https address, or one on the manifest's own scheme, host and port.
bool downloadAddressAllowed(const std::string& address, const std::string& manifest_url);
// http, https and mailto addresses only.
bool isOpenableAddress(const std::string& rawURL);

}  // namespace kestrowan::core
