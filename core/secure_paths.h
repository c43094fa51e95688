#pragma once
// Where the local key, the secure store, its backup copy and the older copies lie. All of it
// follows the environment (APPDATA, XDG_CONFIG_HOME, the home folder), so tests point it at temporary folders.
#include <filesystem>
#include <optional>
#include <vector>

namespace kestrowan::core {

inline constexpr char kStoreFileName[] = "secure_local.db";
inline constexpr char kBackupFileName[] = "secure_local_backup.db";

struct StorePaths {
  std::filesystem::path store_dir;
  std::filesystem::path store_file;
  std::optional<std::filesystem::path> backup_dir;   // absent when the home folder is unknown
  std::optional<std::filesystem::path> backup_file;
  std::vector<std::filesystem::path> older_copies;   // tried in this order by the restore at start
};

// The folder of the running executable (where the program is installed).
std::optional<std::filesystem::path> executableDir();
// APPDATA when set, else XDG_CONFIG_HOME, else .config in the home folder (platform::homeDir);
// nullopt when none can be formed.
std::optional<std::filesystem::path> userConfigDir();
// secure.key in the program's data folder (platform::programDataDir).
std::optional<std::filesystem::path> cryptoKeyPath();

// The store in `store_dir`, the backup copy in `backup_dir`; no older copies.
StorePaths makeStorePaths(const std::filesystem::path& store_dir,
                          const std::optional<std::filesystem::path>& backup_dir);
// The real locations, with the older copy beside the executable.
StorePaths defaultStorePaths();

// An older copy (and its log, when there is one) that only this user or the system could have
// put there: a regular file owned by the user or by root that others cannot write.
bool isTrustedOlderCopy(const std::filesystem::path& file);

// Creates the folder and its missing parents, private to the user (0700); false when it still
// does not exist.
bool ensureDirectories(const std::filesystem::path& dir);

}  // namespace kestrowan::core
