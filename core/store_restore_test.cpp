/*
 * Runs restoreAtStart against real SQLite files in a temporary profile and checks which copy, if
 * any, ends up as the store. The restore tests first plant a store, a backup or older copies, then
 * call the restore, then read back row counts, settings or raw bytes. The fixture shares only
 * paths, so a test that loops over cases removes the files of the case before. The last test
 * probes isLocalDBEmpty alone, since the restore passes over a copy for which it returns true.
 */
#include "core/store_restore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>

#include "core/db_copy.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

using test_support::countRows;
using test_support::makeStoreFile;

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string, so
// comparing it with planted content fails.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreRestoreTest : public test_support::TempProfile {
 protected:
  // Makes the store and backup folders but no database, so each test decides which files exist.
  void SetUp() override {
    paths_ = makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan");
    std::filesystem::create_directories(paths_.store_dir);
    std::filesystem::create_directories(*paths_.backup_dir);
    // The restore walks this list front to back, so position is rank: old1 is tried before old2,
    // and old2 before old3.
    for (int i = 1; i <= 3; ++i) paths_.older_copies.push_back(root() / ("old" + std::to_string(i)) / "secure_local.db");
  }

  // Includes logs and files set aside, in no defined order, so callers count or sort the result.
  std::vector<std::filesystem::path> filesInStoreDir() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(paths_.store_dir)) out.push_back(entry.path());
    return out;
  }

  StorePaths paths_;
};

TEST_F(StoreRestoreTest, EmptyStoreIsReplacedByBackupHoldingStudents) {
  makeStoreFile(paths_.store_file, 0);
  makeStoreFile(*paths_.backup_file, 30);
  restoreAtStart(paths_);
  EXPECT_EQ(countRows(paths_.store_file, "local_students"), 30);
  // The backup is copied, not moved, and keeps its 30 rows for a later restore.
  EXPECT_EQ(countRows(*paths_.backup_file, "local_students"), 30);
}

TEST_F(StoreRestoreTest, FirstOlderCopyWithStudentsIsUsedWhenBackupCannotSupplyThem) {
  std::ofstream(*paths_.backup_file) << "this is not a database";  // counts as empty
  makeStoreFile(paths_.older_copies[0], 0);
  makeStoreFile(paths_.older_copies[1], 5);
  // The copy with 7 students is larger but comes later. The backup and the copy with 0 are passed
  // over, the one with 5 is taken and the search ends there, so order decides, not size.
  makeStoreFile(paths_.older_copies[2], 7);
  restoreAtStart(paths_);  // the store file does not exist yet
  EXPECT_EQ(countRows(paths_.store_file, "local_students"), 5);
}

TEST_F(StoreRestoreTest, StoreWithRecordsIsNeverReplaced) {
  makeStoreFile(*paths_.backup_file, 30);
  struct Case {
    const char* name;
    int students;
    bool todo;
  };
  for (const Case c : {Case{"one student", 1, false}, Case{"no students but a todo", 0, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(paths_.store_file);
    makeStoreFile(paths_.store_file, c.students, c.todo, "mine");
    restoreAtStart(paths_);
    EXPECT_EQ(countRows(paths_.store_file, "local_students"), c.students);
    EXPECT_EQ(countRows(paths_.store_file, "local_todos"), c.todo ? 1 : 0);
  }
}

TEST_F(StoreRestoreTest, UnreadableStoreIsKeptAsideBeforeItIsReplaced) {
  // These bytes carry no SQLite header, so the store counts as unreadable rather than empty, which
  // is what makes the restore keep the old file.
  const std::string garbage(8192, 'G');
  std::ofstream(paths_.store_file, std::ios::binary) << garbage;
  // The log has to leave with its store. Left under the old name, it would lie beside the restored
  // copy as if it were that copy's log.
  std::ofstream(paths_.store_file.string() + "-wal", std::ios::binary) << "stale log";
  makeStoreFile(*paths_.backup_file, 3);

  restoreAtStart(paths_);

  EXPECT_EQ(countRows(paths_.store_file, "local_students"), 3);
  std::vector<std::filesystem::path> aside;
  for (const auto& p : filesInStoreDir()) {
    if (p.filename().string().find("unreadable") != std::string::npos) aside.push_back(p);
  }
  ASSERT_EQ(aside.size(), 2u);  // the file and its log, under one dated name
  // A name sorts before the same name with a suffix, so the database comes first and its log
  // second.
  std::sort(aside.begin(), aside.end());
  EXPECT_EQ(readFile(aside[0]), garbage);
  EXPECT_EQ(aside[1].string(), aside[0].string() + "-wal");
}

TEST_F(StoreRestoreTest, UnreadableStoreWithoutCopyStaysInPlace) {
  std::ofstream(paths_.store_file, std::ios::binary) << std::string(4096, 'G');
  restoreAtStart(paths_);
  EXPECT_EQ(readFile(paths_.store_file), std::string(4096, 'G'));
  // With no copy to restore from, the restore returns before it inspects the store, so nothing is
  // set aside either.
  EXPECT_EQ(filesInStoreDir().size(), 1u);
}

TEST_F(StoreRestoreTest, StaleLogOfReplacedStoreIsNotAppliedToTheCopy) {
  // A store left by a crash: its write-ahead log still holds pages of the old database.
  {
    auto store = test_support::openWithSchema(paths_.store_file);
    store->with([](Connection& c) {
      // Without automatic checkpoints the insert stays in the log instead of moving into the
      // database file. A setting alone is not a record, so this store may still be replaced.
      c.exec("PRAGMA wal_autocheckpoint = 0");
      c.exec("INSERT INTO app_settings (key, value) VALUES ('app_mode', 'school')");
    });
    // Taken while the store is open, because closing the last connection normally checkpoints the
    // log and deletes it.
    std::filesystem::copy_file(paths_.store_file.string() + "-wal", root() / "saved-wal");
  }
  std::filesystem::copy_file(root() / "saved-wal", paths_.store_file.string() + "-wal",
                             std::filesystem::copy_options::overwrite_existing);
  makeStoreFile(*paths_.backup_file, 30);

  restoreAtStart(paths_);

  auto store = Store::open(paths_.store_file);
  EXPECT_EQ(test_support::countRows(*store, "local_students"), 30);
  // The row count alone could miss old pages laid over the copy, so the structure of the whole
  // file is checked as well.
  EXPECT_EQ(test_support::pragmaText(*store, "PRAGMA integrity_check"), "ok");
}

// Started from a folder every user can write, a secure_local.db planted there (its queued requests
// would leave with the teacher's token) never becomes the store.
TEST_F(StoreRestoreTest, ACopyPlantedInTheWorkingFolderIsNeverTaken) {
  const auto shared = root() / "shared";
  std::filesystem::create_directories(shared / "build" / "bin");
  ::chmod(shared.c_str(), 01777);
  for (const auto& planted : {shared / "secure_local.db", shared / "build" / "bin" / "secure_local.db"}) {
    makeStoreFile(planted, 4);
    ::chmod(planted.c_str(), 0666);
  }
  const auto here = std::filesystem::current_path();
  // The default paths are worked out and used from inside the shared folder, so a path relative to
  // the working folder would find a planted file.
  std::filesystem::current_path(shared);
  const StorePaths paths = defaultStorePaths();
  restoreAtStart(paths);
  // The working folder belongs to the whole process, so it is put back before the checks and later
  // tests.
  std::filesystem::current_path(here);

  for (const auto& older : paths.older_copies) {
    EXPECT_TRUE(older.is_absolute()) << older;
    EXPECT_NE(older.parent_path(), shared) << older;
  }
  // Also true when no store file was made at all.
  EXPECT_TRUE(isLocalDBEmpty(paths.store_file));
}

// Beside the executable too, only a copy this user (or the system) put there is taken.
TEST_F(StoreRestoreTest, OnlyACopyOthersCannotWriteIsTaken) {
  struct Case {
    const char* what;
    // Changes one thing about a good copy after it is written, so that change alone decides the
    // outcome.
    std::function<void(const std::filesystem::path&)> plant;
    bool taken;
  };
  const Case cases[] = {
      {"the user's own copy", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 0600); }, true},
      {"writable by others", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 0666); }, false},
      {"a log others can write beside it",
       [](const std::filesystem::path& p) {
         // The log is empty and the database keeps its mode: the log's permissions are enough to
         // refuse the copy.
         std::ofstream(p.string() + "-wal");
         ::chmod((p.string() + "-wal").c_str(), 0666);
       },
       false},
      {"a link to the user's copy",
       [this](const std::filesystem::path& p) {
         // The data stay the same and readable through the link; only the kind of file at the path
         // differs.
         const auto target = root() / "elsewhere.db";
         std::filesystem::rename(p, target);
         std::filesystem::create_symlink(target, p);
       },
       false},
      {"owned by another user",
       [](const std::filesystem::path& p) {
         if (::geteuid() == 0) {
           (void)!::chown(p.c_str(), 65534, 65534);
         } else {
           ::chmod(p.c_str(), 0666);  // without root no other owner can be made: refused as writable
         }
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(paths_.store_file);
    // Removing the folder also takes the log of an earlier case, but of a link only the link
    // itself, so its target is removed separately below.
    std::filesystem::remove_all(paths_.older_copies[0].parent_path());
    std::filesystem::remove(root() / "elsewhere.db");
    std::filesystem::create_directories(paths_.older_copies[0].parent_path());
    makeStoreFile(paths_.older_copies[0], 6);
    c.plant(paths_.older_copies[0]);
    restoreAtStart(paths_);
    EXPECT_EQ(isLocalDBEmpty(paths_.store_file), !c.taken);
  }
}

// A copy brings the teacher's records back, never a sign-in: the store's own settings stand, and a
// store that names its owner takes nothing from another owner's copy.
TEST_F(StoreRestoreTest, ACopyBringsRecordsButNoSignInAndNothingOfAnotherOwner) {
  using Settings = std::map<std::string, std::string>;
  // Replaces a key that is already there. The store closes when the lambda returns, before the
  // restore works on the file.
  const auto put = [](const std::filesystem::path& file, const Settings& settings) {
    auto store = test_support::openWithSchema(file);
    store->with([&](Connection& c) {
      for (const auto& [key, value] : settings) c.exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)", key, value);
    });
  };
  // Reads the whole table, so a setting that should not have come over fails the comparison just
  // as a lost one does.
  const auto settingsOf = [](const std::filesystem::path& file) {
    Settings out;
    auto store = Store::open(file);
    store->with([&](Connection& c) {
      Statement stmt = c.prepare("SELECT key, value FROM app_settings");
      while (stmt.step()) out[stmt.text(0)] = stmt.text(1);
    });
    return out;
  };
  // Of these six settings only lock_timeout may come over regardless of the store's owner mark;
  // local_data_owner comes only where the store has none, and the four sign-in entries never do.
  const Settings copy_settings = {{"local_data_owner", R"(["alias-a"])"}, {"personal_profile", "A's profile"},
                                  {"personal_session", "A's token"}, {"remembered_password_personal", "A's password"},
                                  {"remembered_password_school", "A's school password"}, {"lock_timeout", "30"}};
  struct Case {
    const char* what;
    std::optional<Settings> present;  // nullopt: no store file
    bool restored;
    Settings after;
  };
  // One shared alias makes the same owner: the second store lists alias-a and alias-a2, the copy
  // only alias-a, so the records come back and the store's longer list stays. With alias-b nothing
  // is shared, and not even lock_timeout is taken.
  const Case cases[] = {
      {"no store yet: the records stay the copy owner's", std::nullopt, true,
       {{"local_data_owner", R"(["alias-a"])"}, {"lock_timeout", "30"}}},
      {"the same owner signed out", Settings{{"local_data_owner", R"(["alias-a","alias-a2"])"}, {"app_mode", "personal"}},
       true, {{"local_data_owner", R"(["alias-a","alias-a2"])"}, {"app_mode", "personal"}, {"lock_timeout", "30"}}},
      {"another owner signed up", Settings{{"local_data_owner", R"(["alias-b"])"}, {"personal_profile", "B's profile"}},
       false, {{"local_data_owner", R"(["alias-b"])"}, {"personal_profile", "B's profile"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : {paths_.store_file, *paths_.backup_file}) std::filesystem::remove(file);
    makeStoreFile(*paths_.backup_file, 5);
    put(*paths_.backup_file, copy_settings);
    // This store has settings but no students, so the restore gets as far as comparing owners
    // instead of stopping at a store with records.
    if (c.present) put(paths_.store_file, *c.present);
    restoreAtStart(paths_);
    EXPECT_EQ(isLocalDBEmpty(paths_.store_file), !c.restored);
    EXPECT_EQ(settingsOf(paths_.store_file), c.after);
  }
}

// A missing file, plain text, a database without the student table and a table with no rows all
// count as empty, so the restore passes over such copies without an error. One student is enough
// to change the answer.
TEST_F(StoreRestoreTest, EmptinessFollowsTheStudentCount) {
  const auto dir = root() / "probe";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(isLocalDBEmpty(dir / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));  // testing does not create it
  std::ofstream(dir / "text.db") << "hello";
  EXPECT_TRUE(isLocalDBEmpty(dir / "text.db"));
  {
    auto s = Store::open(dir / "no_table.db");
    s->with([](Connection& c) { c.exec("CREATE TABLE x (a)"); });
  }
  EXPECT_TRUE(isLocalDBEmpty(dir / "no_table.db"));
  makeStoreFile(dir / "zero.db", 0);
  EXPECT_TRUE(isLocalDBEmpty(dir / "zero.db"));
  makeStoreFile(dir / "one.db", 1);
  EXPECT_FALSE(isLocalDBEmpty(dir / "one.db"));
}

}  // namespace
}  // namespace kestrowan::core
