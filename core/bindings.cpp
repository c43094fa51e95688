/*
 * Registers the methods of the core services under fixed operation names, so that a call arriving
 * by name reaches the matching member of CoreServices. The binder is given the services'
 * addresses, so they must outlive its use. Running this twice on one binder throws
 * DuplicateOperation at the first repeated name.
 */
#include "core/bindings.h"

namespace kestrowan::core {

void bindCoreOperations(Binder& b, CoreServices& s) {
  b.bind("GetAppMode", &AppMode::GetAppMode, &s.mode);
  b.bind("SetAppMode", &AppMode::SetAppMode, &s.mode);
  b.bind("ClearAppMode", &AppMode::ClearAppMode, &s.mode);
  b.bind("IsPersonalMode", &AppMode::IsPersonalMode, &s.mode);
  b.bind("GetLockTimeout", &LockTimeout::GetLockTimeout, &s.lock_timeout);
  b.bind("SetLockTimeout", &LockTimeout::SetLockTimeout, &s.lock_timeout);
  b.bind("LogActivity", &ActivityLog::LogActivity, &s.activity);
  b.bind("GetActivityLog", &ActivityLog::GetActivityLog, &s.activity);
  // Answered as JSON text, which the page parses once in its calls module.
  b.describeResult<base::JsonTextOf<std::vector<ActivityEntry>>>("GetActivityLog");
  b.bind("ClearActivityLog", &ActivityLog::ClearActivityLog, &s.activity);
  b.bind("ReplicateToBackup", &BackupCopy::ReplicateToBackup, &s.backup);
  b.bind("ClearAllLocalData", &LocalWipe::ClearAllLocalData, &s.wipe);
}

}  // namespace kestrowan::core
