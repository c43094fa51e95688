#pragma once
// The audit trail of the teacher's changes to the roster and the class registry.
#include <string>

#include "base/failure_note.h"
#include "core/secure_store.h"

namespace kestrowan::core {

inline constexpr int kActivityLogDefaultLimit = 200;
inline constexpr int kActivityLogMaxLimit = 2000;

class ActivityLog {
 public:
  explicit ActivityLog(const SecureStore& secure) : secure_(secure) {}

  // Appends one entry; without the store, or when the write fails, nothing happens.
  void logActivity(const std::string& action, const std::string& resource_type, const std::string& resource_id,
                   const std::string& detail) const;
  void LogActivity(const std::string& action, const std::string& resource_type, const std::string& resource_id,
                   const std::string& detail) const;
  // Newest first, at most `limit` (0 or less, or above 2000, gives 200), as JSON text.
  std::string GetActivityLog(int limit) const;
  void ClearActivityLog() const;

 private:
  const SecureStore& secure_;
  mutable base::FailureNote write_failure_{"[ActivityLog] cannot write an entry"};
};

}  // namespace kestrowan::core
