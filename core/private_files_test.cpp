#include "core/private_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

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

// The POSIX locks this process holds on the file, as the kernel lists them.
int locksHeldOn(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return -1;
  std::ifstream locks("/proc/locks");
  const std::string pid = std::to_string(::getpid());
  const std::string inode = ":" + std::to_string(st.st_ino);
  int held = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, owner, where;
    fields >> number >> kind >> advisory >> access >> owner >> where;
    if (kind == "POSIX" && owner == pid && where.size() > inode.size() &&
        where.compare(where.size() - inode.size(), inode.size(), inode) == 0) {
      ++held;
    }
  }
  return held;
}

// Another program reading the database: a child process with a connection of its own.
int64_t countFromAnotherProcess(const std::filesystem::path& db) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    sqlite3* conn = nullptr;
    int64_t count = -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(conn, "SELECT COUNT(*) FROM t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(conn);
    (void)!::write(pipe_fds[1], &count, sizeof count);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int64_t count = -1;
  if (::read(pipe_fds[0], &count, sizeof count) != sizeof count) count = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return count;
}

// The key's folder also holds the retrieval database, open while the folder is tightened: the
// tightening must leave this process's locks on it, or the next outside reader takes the shared
// memory for abandoned and the rows written afterwards are lost.
TEST_F(PrivateFilesTest, TighteningKeepsTheLocksOfAnOpenDatabase) {
  const auto dir = root() / "appdata" / "kestrowan";
  std::filesystem::create_directories(dir);
  const auto db_file = dir / "knowledge_rag.db";
  auto db = Store::open(db_file);
  db->with([](Connection& c) {
    c.exec("PRAGMA journal_mode = WAL");
    c.exec("CREATE TABLE t (v TEXT)");
    c.exec("INSERT INTO t (v) VALUES ('first')");
  });
  const auto shm = db_file.string() + "-shm";
  for (const auto& file : {db_file.string(), db_file.string() + "-wal", shm}) ::chmod(file.c_str(), 0644);
  const int before = locksHeldOn(shm);
  ASSERT_GT(before, 0) << "a WAL connection holds a lock on the shared memory";

  tightenPrivateFiles(dir);

  EXPECT_EQ(locksHeldOn(shm), before);
  EXPECT_EQ(modeOf(shm), 0600u);
  EXPECT_EQ(modeOf(db_file), 0600u);
  EXPECT_EQ(countFromAnotherProcess(db_file), 1);
  db->with([](Connection& c) {
    for (int i = 0; i < 50; ++i) c.exec("INSERT INTO t (v) VALUES ('later')");
  });
  EXPECT_EQ(countFromAnotherProcess(db_file), 51);
  EXPECT_EQ(test_support::countRows(*db, "t"), 51);
}

}  // namespace
}  // namespace kestrowan::core
