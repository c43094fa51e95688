/*
 * Runs the backup class against a test store with a clock the fixture controls, so batch ids and
 * times can be compared exactly. The tests put students in the roster, take backups, then change
 * or remove rows before restoring, and check both the returned counts and the stored columns. One
 * test goes through a roster sync to show how its automatic batch interacts with placeholder
 * students. Others cover a backup table without the consent code column and a store that isn't
 * there.
 */
#include "records/roster_backup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "records/records_test_support.h"
#include "records/roster.h"
#include "records/roster_sync.h"

namespace kestrowan::records {
namespace {

using core::test_support::returnedError;
using std::chrono::seconds;

// Sets the process-wide TZ for one scope, since backup times are written in local time and would
// otherwise depend on the machine.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ value; needed again after restoring the old one.
    tzset();
  }
  // A variable that was unset before is removed again, not left empty, because an empty TZ isn't
  // the same as none.
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class RosterBackupTest : public test_support::RecordsTest {
 protected:
  // 2025-03-01 09:00:00 UTC, moved on by the tests.
  std::chrono::system_clock::time_point now_ = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours(9);
  // The lambda reads now_ at each call, so a test that moves now_ changes the time of the next
  // backup.
  RosterBackup backup_{secure_, [this] { return now_; }};
};

TEST_F(RosterBackupTest, ClassBackupMakesOneBatchThatTheListingShows) {
  ScopedTimeZone tz("UTC");
  putStudent("a", 3, 2, 1);
  putStudent("b", 3, 2, 2);
  putStudent("c", 3, 2, 3);
  putStudent("d", 3, 1, 1);

  // The empty reason is stored as "manual". Student d sits in class 3-1 and is left out, which
  // gives the count of 3.
  const BackupResult result = backup_.backupStudentsByClass(3, 2, "");
  // 09:00 UTC on 2025-03-01 is 1740819600 seconds since the epoch, written in milliseconds, then
  // grade and class.
  EXPECT_EQ(result.batch_id, "backup_1740819600000_3_2");
  EXPECT_EQ(result.count, 3);
  EXPECT_EQ(backup_.backupStudentsByClass(6, 6, "sync_overwrite").batch_id, "");  // no students, no batch

  const auto batches = backup_.GetLocalStudentBackupBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(base::Json(batches[0]).dump(),
            R"({"batch_id":"backup_1740819600000_3_2","reason":"manual","backed_up_at":"2025-03-01T09:00:00Z",)"
            R"("student_count":3,"classes":"3-2"})");
}

TEST_F(RosterBackupTest, BackedUpAtCarriesTheLocalOffset) {
  // POSIX zone strings count west of UTC as positive, so "KST-9" is nine hours ahead: 09:00 UTC
  // becomes 18:00+09:00.
  ScopedTimeZone tz("KST-9");
  putStudent("a", 3, 2, 1);
  backup_.BackupAllLocalStudents("x");
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches()[0].backed_up_at, "2025-03-01T18:00:00+09:00");
}

TEST_F(RosterBackupTest, ListsNewestFirstWithEveryClassOfABatch) {
  putStudent("a", 4, 1, 1);
  putStudent("b", 3, 2, 1);
  putStudent("c", 3, 2, 2);
  const BackupResult whole = backup_.BackupAllLocalStudents("mode_switch_to_school");
  // Gives the second batch a later time, so the newest-first order doesn't fall back on comparing
  // ids.
  now_ += seconds(5);
  const BackupResult one = backup_.backupStudentsByClass(4, 1, "sync_overwrite");

  const auto batches = backup_.GetLocalStudentBackupBatches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].batch_id, one.batch_id);
  EXPECT_EQ(batches[0].classes, "4-1");
  EXPECT_EQ(batches[1].batch_id, whole.batch_id);
  EXPECT_TRUE(whole.batch_id.ends_with("_all"));
  EXPECT_EQ(batches[1].reason, "mode_switch_to_school");
  EXPECT_EQ(batches[1].student_count, 3);
  // Student a of class 4-1 was added first, so this order comes from the query's sorting and not
  // from insertion.
  EXPECT_EQ(batches[1].classes, "3-2,4-1");

  backup_.DeleteLocalStudentsBackup(whole.batch_id);
  // An unknown id matches no rows and isn't an error.
  backup_.DeleteLocalStudentsBackup("no-such-batch");
  ASSERT_EQ(backup_.GetLocalStudentBackupBatches().size(), 1u);
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches()[0].batch_id, one.batch_id);
}

TEST_F(RosterBackupTest, AnEmptyRosterStillGetsAWholeBatchId) {
  const BackupResult result = backup_.BackupAllLocalStudents("");
  EXPECT_EQ(result.batch_id, "backup_1740819600000_all");
  EXPECT_EQ(result.count, 0);
  // The id was returned, but with no rows under it there is nothing to list.
  EXPECT_TRUE(backup_.GetLocalStudentBackupBatches().empty());
}

TEST_F(RosterBackupTest, RestoreAddsOnlyMissingStudentsWithTheirCodes) {
  putStudent("a", 3, 2, 1, "가", "111111");
  putStudent("b", 3, 2, 2, "나", "222222");
  // The encrypted text is kept so that the restored column can be compared with exactly what was
  // stored.
  const std::string phone = crypto().encryptLocalPhone("010-1234-5678");
  store().with([&](core::Connection& c) { c.exec("UPDATE local_students SET parent_phone = ? WHERE id = 'a'", phone); });
  const std::string batch = backup_.backupStudentsByClass(3, 2, "").batch_id;

  EXPECT_EQ(backup_.RestoreLocalStudentsBackup(batch), 0);  // everyone is still there
  // Student a is now missing and b has changed since the backup, so the next restore adds a alone
  // and returns 1.
  store().with([](core::Connection& c) {
    c.exec("DELETE FROM local_students WHERE id = 'a'");
    c.exec("UPDATE local_students SET name = '바뀜' WHERE id = 'b'");
  });
  EXPECT_EQ(backup_.RestoreLocalStudentsBackup(batch), 1);
  EXPECT_EQ(backup_.RestoreLocalStudentsBackup("missing"), 0);

  EXPECT_EQ(seats(), (std::vector<std::string>{"a:3-2-1", "b:3-2-2"}));
  EXPECT_EQ(consentCode("a"), "111111");
  EXPECT_EQ(rawColumn("a", "parent_phone"), phone);  // copied as stored, still encrypted
  EXPECT_EQ(rawColumn("b", "name"), "바뀜");         // never overwritten
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches().size(), 1u);  // a restored batch stays
  EXPECT_TRUE(activity().empty());
  EXPECT_TRUE(queue_.writes().empty());
}

// The sync first backs up the class with local_a in it, then finds srv1 on the same seat under the
// same name and removes the placeholder. Restore compares ids, not seats, so local_a comes back
// and both rows hold seat 3-2-1.
TEST_F(RosterBackupTest, RestoreAfterASyncBringsPlaceholdersBackBesideTheServerStudents) {
  putStudent("local_a", 3, 2, 1, "가", "123123");
  RosterSync sync(secure_, backup_, queue_, [] {});
  sync.SyncLocalStudentsConfig(3, 2, R"([{"id":"srv1","number":1,"name":"가","grade":3,"class_num":2}])");
  EXPECT_EQ(seats(), (std::vector<std::string>{"srv1:3-2-1"}));

  const auto batches = backup_.GetLocalStudentBackupBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(backup_.RestoreLocalStudentsBackup(batches[0].batch_id), 1);
  EXPECT_EQ(seats(), (std::vector<std::string>{"local_a:3-2-1", "srv1:3-2-1"}));
  EXPECT_EQ(consentCode("local_a"), "123123");
}

TEST_F(RosterBackupTest, BatchesOfAnOlderStoreWorkAfterItsStartUpAdditions) {
  // A store from before batches kept consent codes.
  store().with([](core::Connection& c) {
    c.exec("DROP TABLE local_students_backup");
    c.exec(
        "CREATE TABLE local_students_backup (id TEXT NOT NULL, batch_id TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', "
        "student_number INTEGER NOT NULL, name TEXT NOT NULL, grade INTEGER NOT NULL, class_num INTEGER NOT NULL, "
        "gender TEXT, parent_phone TEXT, parent_phone2 TEXT, is_active INTEGER DEFAULT 1, backed_up_at TEXT NOT NULL, "
        "PRIMARY KEY (batch_id, id))");
    c.exec(
        "INSERT INTO local_students_backup (id, batch_id, reason, student_number, name, grade, class_num, backed_up_at) "
        "VALUES ('old1', 'old', 'sync_overwrite', 1, 'x', 3, 2, '2024-01-01T00:00:00Z')");
    // Adds the consent code column, which both the backup and the restore statement name; without
    // it they would fail on this table.
    core::addStartupColumns(c);
  });
  putStudent("a", 3, 2, 2, "가", "654321");
  const std::string batch = backup_.backupStudentsByClass(3, 2, "").batch_id;
  // Empties the roster so that both restores have a missing student to add.
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students"); });

  EXPECT_EQ(backup_.RestoreLocalStudentsBackup("old"), 1);
  EXPECT_EQ(backup_.RestoreLocalStudentsBackup(batch), 1);
  // The old row was written before the column existed, so it has no code to bring back.
  EXPECT_EQ(consentCode("old1"), "");
  EXPECT_EQ(consentCode("a"), "654321");
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches().size(), 2u);
}

// A default-constructed SecureStore holds no store. Listing and deleting then do nothing quietly,
// while backing up and restoring must report an error, so a caller can't take them for done.
TEST_F(RosterBackupTest, WithoutStore) {
  core::SecureStore closed;
  RosterBackup backup(closed);
  EXPECT_TRUE(backup.GetLocalStudentBackupBatches().empty());
  EXPECT_NO_THROW(backup.DeleteLocalStudentsBackup("x"));
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { backup.backupStudentsByClass(3, 2, ""); }, [&] { backup.BackupAllLocalStudents(""); },
           [&] { backup.RestoreLocalStudentsBackup("x"); }}) {
    EXPECT_EQ(returnedError(call), "로컬 DB가 초기화되지 않았습니다");
  }
}

}  // namespace
}  // namespace kestrowan::records
