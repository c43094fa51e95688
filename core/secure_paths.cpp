/*
 * Works out where the store, its backup and the key file lie, and makes folders for them.
 * Locations come from the environment and the platform helpers; one that cannot be found is an
 * empty optional, which callers must handle. defaultStorePaths combines these into the StorePaths
 * that start-up works with, while makeStorePaths takes the folders from its caller.
 */
#include "core/secure_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "base/file_owner.h"
#include "platform/private_dir.h"

namespace kestrowan::core {
namespace {

// A variable set to nothing counts as unset, so the next candidate is tried.
std::optional<std::filesystem::path> envPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> executableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}


// The first match wins. A relative XDG_CONFIG_HOME is passed over, as its meaning would change
// with the working folder.
std::optional<std::filesystem::path> userConfigDir() {
  if (auto appdata = envPath("APPDATA")) return appdata;
  if (auto xdg = envPath("XDG_CONFIG_HOME"); xdg && xdg->is_absolute()) return xdg;
  if (auto home = platform::homeDir()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> cryptoKeyPath() {
  if (auto dir = platform::programDataDir()) return *dir / "secure.key";
  return std::nullopt;
}

// Without a backup folder both backup fields stay unset.
StorePaths makeStorePaths(const std::filesystem::path& store_dir,
                          const std::optional<std::filesystem::path>& backup_dir) {
  StorePaths paths;
  paths.store_dir = store_dir;
  paths.store_file = store_dir / kStoreFileName;
  if (backup_dir) {
    paths.backup_dir = *backup_dir;
    paths.backup_file = *backup_dir / kBackupFileName;
  }
  return paths;
}

StorePaths defaultStorePaths() {
  const auto config = userConfigDir();
  const std::filesystem::path store_dir = config ? *config / "Kestrowan" : std::filesystem::path("Kestrowan");
  std::optional<std::filesystem::path> backup_dir;
  if (auto home = platform::homeProgramDir()) backup_dir = *home;

  StorePaths paths = makeStorePaths(store_dir, backup_dir);
  // Only beside the executable: the working folder may be one another user can write (a shared
  // folder, a USB stick), and a copy planted there would become the teacher's store.
  if (auto exe_dir = executableDir()) paths.older_copies.push_back(*exe_dir / kStoreFileName);
  return paths;
}

bool isTrustedOlderCopy(const std::filesystem::path& file) {
  struct stat st {};
  // lstat looks at a symbolic link itself, not its target. A missing file gives false.
  if (::lstat(file.c_str(), &st) != 0 || base::whyNotOurs(st, base::GroupWrite::kAllowed)) return false;
  // A log beside it would be read into the copy as well.
  const std::string wal = file.string() + "-wal";
  return ::lstat(wal.c_str(), &st) != 0 || !base::whyNotOurs(st, base::GroupWrite::kAllowed);
}

bool ensureDirectories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // Existing folders keep their mode; new ones get 0700. The result of mkdir is not checked: the
    // last line decides, so a folder another process makes meanwhile counts as success.
    if (partial == partial.root_path() || std::filesystem::is_directory(partial, ec)) continue;
    ::mkdir(partial.c_str(), 0700);
  }
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kestrowan::core
