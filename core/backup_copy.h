#pragma once
// The backup copy of the whole secure store in the home folder, taken after roster syncs and
// merges: a consistent snapshot through SQLite's online backup, written beside the copy and
// renamed over it. One copy runs at a time.
#include <mutex>

#include "core/secure_paths.h"
#include "base/failure_note.h"
#include "core/secure_store.h"

namespace kestrowan::core {

class BackupCopy {
 public:
  BackupCopy(SecureStore& secure, StorePaths paths);

  // Bound, but called by the roster sync and merge on a thread of their own. Silent: a store
  // without students never overwrites the copy, and a failure leaves the previous copy (the first
  // failure of an outage is logged).
  void ReplicateToBackup();

  // Held by the wipe, so that no copy is taken from a half-emptied store.
  std::mutex& copyMutex() { return copy_mu_; }
  const StorePaths& paths() const { return paths_; }

 private:
  SecureStore& secure_;
  const StorePaths paths_;
  std::mutex copy_mu_;
  base::FailureNote copy_failure_{"[Backup] cannot copy the store"};
};

}  // namespace kestrowan::core
