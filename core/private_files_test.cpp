#include "core/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "core/backup_copy.h"
#include "core/crypto_key.h"
#include "core/secure_db.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void writeFile(const std::filesystem::path& path, const std::string& content, mode_t mode) {
  std::ofstream(path) << content;
  ::chmod(path.c_str(), mode);
}

// Restores the process's file-creation mask after a test that sets the usual 022.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class PrivateFilesTest : public test_support::TempProfile {};

// What an earlier version left readable by every user is tightened at start, and everything the
// store makes afterwards (the store, its log files, the backup copy, the copy of an unreadable
// store kept aside, the key) is private from the start.
TEST_F(PrivateFilesTest, DataFoldersAndFilesArePrivateAfterStart) {
  ScopedUmask umask(022);
  const auto store_dir = root() / "appdata" / "Kestrowan";
  const auto backup_dir = root() / "home" / ".kestrowan";
  for (const auto& dir : {store_dir, backup_dir}) {
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
  }
  writeFile(store_dir / "secure_local.db", "not a database", 0644);
  writeFile(store_dir / "secure_local.db-wal", "", 0644);
  test_support::makeStoreFile(backup_dir / "secure_local_backup.db", 3);
  ::chmod((backup_dir / "secure_local_backup.db").c_str(), 0644);
  const auto outside = root() / "outside.txt";
  writeFile(outside, "someone else's", 0644);
  std::filesystem::create_symlink(outside, store_dir / "planted-link");

  SecureStore secure;
  ASSERT_EQ(InitCryptoKey(secure), std::nullopt);
  const StorePaths paths = makeStorePaths(store_dir, backup_dir);
  ASSERT_EQ(initSecureDB(secure, paths), std::nullopt);
  test_support::addStudents(*secure.store(), 2, "n");
  BackupCopy(secure, paths).ReplicateToBackup();

  std::map<std::string, mode_t> modes;
  for (const auto& dir : {store_dir, backup_dir, root() / "appdata" / "kestrowan"}) {
    modes[dir.string()] = modeOf(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_symlink()) modes[entry.path().string()] = modeOf(entry.path());
    }
  }
  size_t set_aside = 0;
  for (const auto& [path, mode] : modes) {
    const bool dir = std::filesystem::is_directory(path);
    EXPECT_EQ(mode, dir ? 0700u : 0600u) << path;
    set_aside += path.find("secure_local_unreadable_") != std::string::npos;
  }
  EXPECT_EQ(set_aside, 2u);  // the unreadable store and its log, moved together
  for (const char* name : {"secure_local.db", "secure_local.db-wal", "secure_local.db-shm"}) {
    EXPECT_TRUE(modes.count((store_dir / name).string())) << name;
  }
  EXPECT_TRUE(modes.count((backup_dir / "secure_local_backup.db").string()));
  EXPECT_TRUE(modes.count((root() / "appdata" / "kestrowan" / "secure.key").string()));
  // A link planted in the folder does not carry the change to its target.
  EXPECT_EQ(modeOf(outside), 0644u);
  secure.publishStore(nullptr);
}

}  // namespace
}  // namespace kestrowan::core
