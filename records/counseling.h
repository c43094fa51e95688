#pragma once
// Counselling and observation notes and life records, one table for both: a life record is told
// apart only by the prefix "[생활] " of its type. Only the note's text is encrypted.
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

inline constexpr char kLifeRecordTypePrefix[] = "[생활] ";

struct CounselingRecord {
  std::string id;
  std::string student_id;
  std::string date;
  std::string type;
  std::string content;
  std::string created_at;  // RFC 3339, UTC
};

KESTROWAN_RECORD(CounselingRecord, id, student_id, date, type, content, created_at)

class Counseling {
 public:
  explicit Counseling(const core::SecureStore& secure) : secure_(secure) {}

  // The student's notes, newest date first, then newest insertion; "[]" without a store or on a
  // failed query, JSON null when the student has none. A row that cannot be read is left out.
  base::Json GetCounselingRecords(const std::string& student_id);
  // Returned errors: no store, an encryption failure (nothing is written), a store failure.
  void SaveCounselingRecord(const std::string& student_id, const std::string& date, const std::string& type,
                            const std::string& content);
  // An id that matches no row changes nothing and is no error.
  void UpdateCounselingRecord(const std::string& id, const std::string& date, const std::string& type,
                              const std::string& content);
  void DeleteCounselingRecord(const std::string& id);

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
