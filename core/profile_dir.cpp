/*
 * Builds folder paths afresh on each call from two platform roots, the update folder falling back
 * to the runtime root when no profile exists.
 */
#include "core/profile_dir.h"

#include "platform/private_dir.h"

namespace kestrowan::core {

std::optional<std::filesystem::path> profileDir() {
  return platform::programDataDir();
}

std::filesystem::path updateDownloadDir() {
  if (auto profile = profileDir()) return *profile / "updates";
  return platform::privateRuntimeDir() / "kestrowan-updates";
}

std::filesystem::path printReportDir() { return platform::privateRuntimeDir() / "kestrowan-print"; }

}  // namespace kestrowan::core
