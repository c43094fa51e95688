/*
 * Snapshots students into a backup table and reads, restores or deletes those snapshots by batch
 * id. Both kinds of backup build a batch id from the clock and pass it to one shared copy
 * statement, which stamps the same id, reason and time on each row it copies. A batch has no
 * record of its own: it exists only as its rows, so the listing is worked out by grouping them.
 * Column values move between the tables inside SQL, so phones and consent codes stay in their
 * stored form.
 */
#include "records/roster_backup.h"

#include <map>

#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/local_time.h"

namespace kestrowan::records {

// The filter is pasted straight after the WHERE condition, so it must be empty or start with "
// AND", and its values must come in as ? parameters through bind_filter.
BackupResult RosterBackup::copyRows(const std::string& batch_id, const std::string& reason, const std::string& filter,
                                    const std::function<void(core::Statement&)>& bind_filter) {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  const std::string backed_up_at = formatLocalRfc3339(now_());
  try {
    const int copied = handle.store->with([&](core::Connection& c) {
      // The consent code goes along, so a restored student keeps the code the guardians know.
      core::Statement stmt = c.prepare(
          "INSERT INTO local_students_backup (id, batch_id, reason, student_number, name, grade, class_num, gender, "
          "parent_phone, parent_phone2, is_active, backed_up_at, parent_consent_code) "
          "SELECT id, ?, ?, student_number, name, grade, class_num, gender, parent_phone, parent_phone2, is_active, ?, "
          "parent_consent_code FROM local_students WHERE id IS NOT NULL" +
          filter);
      // These fill parameters 1 to 3, which come first in the statement; the filter's own
      // parameters therefore start at 4.
      stmt.bindAll(batch_id, reason.empty() ? std::string(kReasonManual) : reason, backed_up_at);
      bind_filter(stmt);
      return stmt.run();
    });
    return BackupResult{batch_id, copied};
  } catch (const core::StoreError& e) {
    // Callers handle core::OpError: the sync catches just that type around its backup, so a raw
    // StoreError would escape there and stop the sync.
    throw core::OpError(core::storeFailureText(e));
  }
}

BackupResult RosterBackup::backupStudentsByClass(int64_t grade, int64_t class_num, const std::string& reason) {
  const std::string batch_id = "backup_" + std::to_string(unixMillis(now_())) + "_" + std::to_string(grade) + "_" +
                               std::to_string(class_num);
  // Numbers 4 and 5 follow the three values copyRows binds. Adding a parameter to its SELECT list
  // shifts them.
  BackupResult result = copyRows(batch_id, reason, " AND grade = ? AND class_num = ?", [&](core::Statement& stmt) {
    stmt.bind(4, grade);
    stmt.bind(5, class_num);
  });
  // No row was written under the id, so handing it out would name a batch that the listing can't
  // show.
  if (result.count == 0) return BackupResult{};
  return result;
}

BackupResult RosterBackup::BackupAllLocalStudents(const std::string& reason) {
  const std::string batch_id = "backup_" + std::to_string(unixMillis(now_())) + "_all";
  return copyRows(batch_id, reason, "", [](core::Statement&) {});
}

std::vector<LocalStudentBackupBatch> RosterBackup::GetLocalStudentBackupBatches() {
  std::vector<LocalStudentBackupBatch> batches;
  const auto store = secure_.store();
  if (!store) return batches;
  try {
    store->with([&](core::Connection& c) {
      // Class pairs are gathered first, keyed by batch id, because the grouped query below gives
      // one row per batch. The sorted rows (3,2) and (4,1) become "3-2,4-1".
      std::map<std::string, std::string> classes;
      core::Statement pairs = c.prepare(
          "SELECT DISTINCT batch_id, grade, class_num FROM local_students_backup "
          "ORDER BY batch_id, grade, class_num");
      while (pairs.step()) {
        if (pairs.isNull(0) || pairs.isNull(1) || pairs.isNull(2)) continue;
        std::string& text = classes[pairs.text(0)];
        if (!text.empty()) text += ",";
        text += std::to_string(pairs.integer(1)) + "-" + std::to_string(pairs.integer(2));
      }
      // One copy gives all its rows the same reason and time, so MAX just picks that shared value.
      core::Statement stmt = c.prepare(
          "SELECT batch_id, MAX(reason), MAX(backed_up_at), COUNT(*) FROM local_students_backup "
          "GROUP BY batch_id ORDER BY MAX(backed_up_at) DESC, batch_id DESC");
      while (stmt.step()) {
        if (stmt.isNull(0)) continue;
        LocalStudentBackupBatch batch;
        batch.batch_id = stmt.text(0);
        batch.reason = stmt.text(1);
        batch.backed_up_at = stmt.text(2);
        batch.student_count = stmt.integer(3);
        batch.classes = classes[batch.batch_id];
        batches.push_back(std::move(batch));
      }
    });
  } catch (const core::StoreError&) {
    // Drops batches already collected, so a failure midway gives an empty list and not a partial
    // one.
    return {};
  }
  return batches;
}

int64_t RosterBackup::RestoreLocalStudentsBackup(const std::string& batch_id) {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  try {
    return handle.store->with([&](core::Connection& c) {
      // A student whose id is still in the roster is skipped by the conflict clause and not
      // counted. The batch's rows stay, so it can be restored again.
      return static_cast<int64_t>(c.exec(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2, is_active, parent_consent_code) "
          "SELECT id, student_number, name, grade, class_num, gender, parent_phone, parent_phone2, is_active, "
          "parent_consent_code FROM local_students_backup WHERE batch_id = ? "
          "ON CONFLICT (id) DO NOTHING",
          batch_id));
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

void RosterBackup::DeleteLocalStudentsBackup(const std::string& batch_id) {
  const auto store = secure_.store();
  if (!store) return;
  try {
    store->with([&](core::Connection& c) { c.exec("DELETE FROM local_students_backup WHERE batch_id = ?", batch_id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::records
