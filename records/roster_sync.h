#pragma once
// Bringing the local roster in line with a class list fetched from the school server: the sync
// replaces one class, the merge adds and updates. Neither touches the roster while roster writes
// still wait in the write queue. The one write either queues is the update of a server student
// that took over a placeholder edited after its add went out.
#include <functional>
#include <string>

#include "core/secure_store.h"
#include "base/background_tasks.h"
#include "records/roster_backup.h"
#include "records/roster_write_queue.h"

namespace kestrowan::records {

// Callers tell this refusal from other failures by this part of its text.
inline constexpr char kSyncWaitingMark[] = "동기화 대기";

class RosterSync {
 public:
  // `replicate_to_backup` copies the whole store file to its backup copy; it is started on a
  // thread of its own after every committed sync or merge and not waited for.
  RosterSync(const core::SecureStore& secure, RosterBackup& backup, RosterWriteQueue& queue,
             std::function<void()> replicate_to_backup)
      : secure_(secure), backup_(backup), queue_(queue), replicate_to_backup_(std::move(replicate_to_backup)) {}

  // Returned errors: no store, roster writes waiting (text containing "동기화 대기"), a list
  // that is not a JSON array of objects, a store or encryption failure (all rolled back).
  void SyncLocalStudentsConfig(int grade, int class_num, const std::string& list_json);
  // Waiting roster writes make it a success that changes nothing; the grade and class are unused.
  void MergeLocalStudentsConfig(int grade, int class_num, const std::string& list_json);

  // For tests: waits until the started backup copies have finished.
  void waitForBackupCopies() { copies_.waitIdle(); }

 private:
  int pendingRosterWrites();
  void startBackupCopy();

  const core::SecureStore& secure_;
  RosterBackup& backup_;
  RosterWriteQueue& queue_;
  std::function<void()> replicate_to_backup_;
  base::BackgroundTasks copies_;  // last, so running copies end before the rest goes
};

}  // namespace kestrowan::records
