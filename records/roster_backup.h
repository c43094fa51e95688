#pragma once
// Roster backups: copies of students in the store's own backup table, one batch per backup, that
// the teacher can bring back. Local only: nothing here is queued or logged.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

inline constexpr char kReasonSyncOverwrite[] = "sync_overwrite";
inline constexpr char kReasonManual[] = "manual";

struct BackupResult {
  std::string batch_id;
  int64_t count = 0;
};
KESTROWAN_RECORD(BackupResult, batch_id, count)

struct LocalStudentBackupBatch {
  std::string batch_id;
  std::string reason;
  std::string backed_up_at;
  int64_t student_count = 0;
  std::string classes;  // "3-2,4-1": the batch's distinct grade and class pairs
};
KESTROWAN_RECORD(LocalStudentBackupBatch, batch_id, reason, backed_up_at, student_count, classes)

class RosterBackup {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit RosterBackup(const core::SecureStore& secure, Clock now = std::chrono::system_clock::now)
      : secure_(secure), now_(std::move(now)) {}

  // Copies one class as a batch. A class without students gives an empty batch id and 0.
  // Throws core::OpError without a store or on a store failure.
  BackupResult backupStudentsByClass(int64_t grade, int64_t class_num, const std::string& reason);
  // Copies the whole roster; the batch id is returned also when no row was copied.
  BackupResult BackupAllLocalStudents(const std::string& reason);
  // Newest first; empty without a store or when the query fails.
  std::vector<LocalStudentBackupBatch> GetLocalStudentBackupBatches();
  // Adds the batch's students whose ids the roster lacks; the number added. Never overwrites.
  int64_t RestoreLocalStudentsBackup(const std::string& batch_id);
  // Without a store nothing happens.
  void DeleteLocalStudentsBackup(const std::string& batch_id);

 private:
  BackupResult copyRows(const std::string& batch_id, const std::string& reason, const std::string& filter,
                        const std::function<void(core::Statement&)>& bind_filter);

  const core::SecureStore& secure_;
  Clock now_;
};

}  // namespace kestrowan::records
