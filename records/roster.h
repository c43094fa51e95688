#pragma once
// The class roster in the secure store: listing, local edits with the school-server writes they
// queue, and the count. Every edit is stored locally first and only then queued.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/secure_store.h"
#include "records/roster_write_queue.h"
#include "records/student.h"

namespace kestrowan::records {

inline constexpr char kAddStudentPath[] = "/api/core/users/add-student";
inline constexpr char kStudentPathPrefix[] = "/api/core/users/";
inline constexpr char kDeleteStudentsBatchPath[] = "/api/core/users/delete-students-batch";

class Roster {
 public:
  Roster(const core::SecureStore& secure, const core::ActivityLog& activity, RosterWriteQueue& queue)
      : secure_(secure), activity_(activity), queue_(queue) {}

  // JSON array text of student objects; "[]" without a store, on a failed query or when none.
  std::string GetLocalStudents(int grade, int class_num);
  // The same listing, or nothing without a store or on a failed query (the personal roster copy
  // must not mistake a failed read for an empty roster).
  std::optional<std::string> listLocalStudents(int grade, int class_num);
  // Returned errors: no store, JSON that is no object, a missing or non-numeric number, grade or
  // class number, an encryption or store failure. Nothing is logged or queued then.
  void InsertLocalStudent(const std::string& student_json);
  void UpdateLocalStudent(const std::string& student_json);
  // Without a store, or with no ids, nothing happens.
  void DeleteLocalStudentBatch(const std::vector<std::string>& ids);
  void ClearLocalClass(int grade, int class_num);
  int CountLocalStudents();

 private:
  void queue(const std::string& method, const std::string& path, const std::string& body);
  enum class QueuedAdd { kRewritten, kGone, kUnknown };
  // Rewrites the placeholder's waiting add with the edit; kGone when no add waits any more.
  QueuedAdd replaceQueuedAdd(const Student& before, const Student& edited);
  // Keeps the fields a sent add went with; a failure is logged and the edit stays local.
  void rememberSentAdd(core::Store& store, const core::Crypto& crypto, const Student& sent);

  const core::SecureStore& secure_;
  const core::ActivityLog& activity_;
  RosterWriteQueue& queue_;
  // The size of the last full listing, reserved up front so the text is not copied as it grows.
  std::atomic<size_t> listing_size_{0};
};

}  // namespace kestrowan::records
