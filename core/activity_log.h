#pragma once
// The audit trail of the teacher's changes to the roster and the class registry.
#include <cstdint>
#include <string>

#include "base/failure_note.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::core {

inline constexpr int kActivityLogDefaultLimit = 200;
inline constexpr int kActivityLogMaxLimit = 2000;

struct ActivityEntry {
  std::string action;
  std::string created_at;  // RFC 3339
  std::string detail;
  int64_t id = 0;
  std::string resource_id;
  std::string resource_type;
};
// Keys in alphabetical order.
KESTROWAN_RECORD_OUT(ActivityEntry, action, created_at, detail, id, resource_id, resource_type)

class ActivityLog {
 public:
  explicit ActivityLog(const SecureStore& secure) : secure_(secure) {}

  // Appends one entry; without the store, or when the write fails, nothing happens.
  void logActivity(const std::string& action, const std::string& resource_type, const std::string& resource_id,
                   const std::string& detail) const;
  void LogActivity(const std::string& action, const std::string& resource_type, const std::string& resource_id,
                   const std::string& detail) const;
  // Newest first, at most `limit` (0 or less, or above 2000, gives 200), as JSON text of a list of ActivityEntry.
  std::string GetActivityLog(int limit) const;
  void ClearActivityLog() const;

 private:
  const SecureStore& secure_;
  mutable base::FailureNote write_failure_{"[ActivityLog] cannot write an entry"};
};

}  // namespace kestrowan::core
