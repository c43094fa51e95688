/*
 * Runs the wipe on real stores inside a temporary profile and looks at what is left in the live
 * tables, the settings and the backup file. The fixture opens a store as start-up does, the key
 * before the database, and the tests then build a BackupCopy and a LocalWipe over it. The last
 * test goes through two starts on the same paths, so the second start has to find the copy by
 * itself.
 */
#include "core/local_wipe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto_key.h"
#include "core/secure_db.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

using test_support::countRows;

std::vector<std::string> settingKeys(Store& store) {
  return store.with([](Connection& c) {
    std::vector<std::string> keys;
    Statement stmt = c.prepare("SELECT key FROM app_settings ORDER BY key");
    while (stmt.step()) keys.push_back(stmt.text(0));
    return keys;
  });
}

class LocalWipeTest : public test_support::TempProfile {
 protected:
  StorePaths paths() const { return makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan"); }

  // A start-up as the program makes it, with the settings table.
  std::shared_ptr<Store> start(SecureStore& secure) {
    // EXPECT rather than ASSERT, since the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_EQ(InitCryptoKey(secure), std::nullopt);
    EXPECT_EQ(initSecureDB(secure, paths()), std::nullopt);
    auto store = secure.store();
    store->with([](Connection& c) { c.exec(kAppSettingsTableSql); });
    return store;
  }
};

TEST_F(LocalWipeTest, EmptiesTheTablesAndKeepsTheOtherSettings) {
  SecureStore secure;
  auto store = start(secure);
  // Rows go in first, as a count of zero proves nothing for a table that was empty before.
  test_support::fillEveryTable(*store);
  store->with([](Connection& c) {
    for (const char* key : {"app_mode", "lock_timeout", "personal_profile", "personal_session",
                            "remembered_password_school"}) {
      c.exec("INSERT INTO app_settings (key, value) VALUES (?, 'v')", key);
    }
    c.exec(kTempConvertedPagesTableSql);
    c.exec("INSERT INTO temp_converted_pages (session_id, page_idx, image_data) VALUES ('p', 0, x'00')");
  });
  // Three students in the file against none in the wiped store: a copy taken during the wipe would
  // change the 3.
  test_support::makeStoreFile(*paths().backup_file, 3);

  BackupCopy backup(secure, paths());
  LocalWipe wipe(secure, backup);
  wipe.ClearAllLocalData();
  // The second call meets empty tables and must change nothing more.
  wipe.ClearAllLocalData();

  for (const auto table : kSchemaTables) EXPECT_EQ(countRows(*store, std::string(table)), 0) << table;
  EXPECT_EQ(settingKeys(*store), (std::vector<std::string>{"app_mode", "lock_timeout", "remembered_password_school"}));
  // This table is not among the schema tables, so the wipe leaves its row.
  EXPECT_EQ(countRows(*store, "temp_converted_pages"), 1);
  EXPECT_EQ(countRows(*paths().backup_file, "local_students"), 3);  // the copy stays on disk
}

TEST_F(LocalWipeTest, WithoutStoreReturnsAtOnce) {
  SecureStore secure;
  BackupCopy backup(secure, paths());
  LocalWipe wipe(secure, backup);
  EXPECT_NO_THROW(wipe.ClearAllLocalData());
}

// The wipe leaves the backup copy, so the next start brings the records back (whose they are is
// settled at the next sign-in).
TEST_F(LocalWipeTest, NextStartBringsBackTheRecordsOfTheLastCopy) {
  {
    // The inner scope ends the first run: its store is let go before the second start opens the
    // same files.
    SecureStore secure;
    auto store = start(secure);
    test_support::addStudents(*store, 30, "teacher_a_");
    BackupCopy backup(secure, paths());
    // Before the wipe, or the copy would hold none of the 30 students.
    backup.ReplicateToBackup();
    LocalWipe(secure, backup).ClearAllLocalData();
    EXPECT_EQ(countRows(*store, "local_students"), 0);
  }
  SecureStore secure;
  auto store = start(secure);
  EXPECT_EQ(countRows(*store, "local_students"), 30);
}

}  // namespace
}  // namespace kestrowan::core
