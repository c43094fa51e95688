#include "core/profile_dir.h"

#include "core/secure_paths.h"
#include "platform/private_dir.h"

namespace kestrowan::core {

std::optional<std::filesystem::path> profileDir() {
  if (auto key = cryptoKeyPath()) return key->parent_path();
  return std::nullopt;
}

std::filesystem::path updateDownloadDir() {
  if (auto profile = profileDir()) return *profile / "updates";
  return platform::privateRuntimeDir() / "kestrowan-updates";
}

std::filesystem::path printReportDir() { return platform::privateRuntimeDir() / "kestrowan-print"; }

}  // namespace kestrowan::core
