/*
 * Runs the backup against real SQLite files in a temporary profile and judges it by the copy's
 * rows, its integrity, what is left in the backup folder and what was logged. The fixture
 * publishes an open store with its schema, and tests that expect a copy add students first,
 * because a store without any is passed over.
 */
#include "core/backup_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "base/log.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

using test_support::countRows;

class BackupCopyTest : public test_support::TempProfile {
 protected:
  void SetUp() override {
    paths_ = makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan");
    std::filesystem::create_directories(*paths_.backup_dir);
    store_ = test_support::openWithSchema(paths_.store_file);
    secure_.publishStore(store_);
  }

  bool integrityOk(const std::filesystem::path& path) {
    return test_support::pragmaText(*Store::open(path), "PRAGMA integrity_check") == "ok";
  }

  StorePaths paths_;
  std::shared_ptr<Store> store_;
  SecureStore secure_;
};

TEST_F(BackupCopyTest, CopiesCommittedChangesStillInTheLog) {
  // With automatic checkpoints off, the 30 committed rows stay in the -wal file, where a plain
  // copy of the main file would miss them.
  store_->with([](Connection& c) { c.exec("PRAGMA wal_autocheckpoint = 0"); });
  test_support::addStudents(*store_, 30);
  ASSERT_GT(std::filesystem::file_size(paths_.store_file.string() + "-wal"), 0u);
  // SQLite looks for a log under the database's name, so a leftover one must not stand beside the
  // new copy.
  std::ofstream(paths_.backup_file->string() + "-wal") << "left by an older copy";

  BackupCopy backup(secure_, paths_);
  backup.ReplicateToBackup();

  // Checked before countRows opens the copy, since opening a database in WAL mode can create this
  // file again.
  EXPECT_FALSE(std::filesystem::exists(paths_.backup_file->string() + "-wal"));
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 30);
  EXPECT_TRUE(integrityOk(*paths_.backup_file));
  // No temporary file is left beside the copy.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(*paths_.backup_dir)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(BackupCopyTest, StoreWithoutStudentsNeverOverwritesTheCopy) {
  test_support::makeStoreFile(*paths_.backup_file, 12);
  BackupCopy backup(secure_, paths_);
  backup.ReplicateToBackup();
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 12);

  // A SecureStore with nothing published takes the early return on a null store, another path than
  // the student count above.
  SecureStore unopened;
  BackupCopy without_store(unopened, paths_);
  without_store.ReplicateToBackup();
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 12);
}

TEST_F(BackupCopyTest, AFailingCopyIsLoggedOnceAnOutageAndLeavesNothingBehind) {
  base::initLogging();
  test_support::addStudents(*store_, 3);
  const auto logged = [] {
    const auto ring = base::logRingEntries();
    return std::count_if(ring.begin(), ring.end(),
                         [](const std::string& l) { return l.find("[Backup] cannot copy the store") != std::string::npos; });
  };
  // The log ring may already hold such lines, so the test compares with a starting count.
  const auto before = logged();
  // A folder where the copy belongs: the copy cannot take its place.
  std::filesystem::create_directories(*paths_.backup_file / "in the way");
  BackupCopy backup(secure_, paths_);
  backup.ReplicateToBackup();
  backup.ReplicateToBackup();
  // Two failures in a row are one outage and add one line.
  EXPECT_EQ(logged(), before + 1);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(*paths_.backup_dir)) ++files;
  // The one entry is the folder in the way; the finished snapshot was removed when the rename
  // failed.
  EXPECT_EQ(files, 1) << "no temporary copy is left";

  std::filesystem::remove_all(*paths_.backup_file);
  backup.ReplicateToBackup();
  // This success ends the first outage, so the next failure adds a second line, giving before + 2.
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 3);
  std::filesystem::remove(*paths_.backup_file);
  std::filesystem::create_directories(*paths_.backup_file / "in the way");
  backup.ReplicateToBackup();
  EXPECT_EQ(logged(), before + 2) << "a new outage after a success is logged again";
}

TEST_F(BackupCopyTest, WithoutHomeFolderNothingIsCopied) {
  test_support::addStudents(*store_, 2);
  // Without a home folder ReplicateToBackup returns at its first test; the fixture's own paths_
  // still names where a copy would have appeared.
  BackupCopy backup(secure_, makeStorePaths(paths_.store_dir, std::nullopt));
  backup.ReplicateToBackup();
  EXPECT_FALSE(std::filesystem::exists(*paths_.backup_file));
}

TEST_F(BackupCopyTest, CopiesWhileOthersWriteAndOneAtATime) {
  test_support::addStudents(*store_, 50);
  std::atomic<bool> stop{false};
  // The writer takes the store's mutex once per insert, so its writes can fall between the
  // snapshot's steps. The limit of 2000 bounds it if the copies take long.
  std::thread writer([&] {
    for (int i = 0; !stop && i < 2000; ++i) {
      store_->with([&](Connection& c) {
        c.exec("INSERT INTO local_todos (id, title, description, scope) VALUES (?, 't', 'd', 'school')",
               "todo" + std::to_string(i));
      });
    }
  });
  BackupCopy backup(secure_, paths_);
  std::thread a([&] { backup.ReplicateToBackup(); });
  std::thread b([&] { backup.ReplicateToBackup(); });
  a.join();
  b.join();
  // Set only after both copies have ended, so that writing can go on throughout them.
  stop = true;
  writer.join();
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 50);
  EXPECT_TRUE(integrityOk(*paths_.backup_file));
}

}  // namespace
}  // namespace kestrowan::core
