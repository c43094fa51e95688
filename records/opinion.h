#pragma once
// Behaviour and overall opinions: one current text per student and an archive of the texts it
// replaced. Only the text is encrypted; history entries are added and deleted, never changed.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

struct OpinionRecord {
  std::string id;
  std::string student_id;
  std::string content;
  std::string created_at;  // RFC 3339, UTC: the last save, or the time the entry was archived
};
KESTROWAN_RECORD(OpinionRecord, id, student_id, content, created_at)

class Opinions {
 public:
  explicit Opinions(const core::SecureStore& secure) : secure_(secure) {}

  // Every current text, decrypted; [] without a store or on a failed query, null when none.
  base::Json GetOpinionRecords();
  // Upserts the student's one row: a new row gets a fresh id, an existing row keeps its id and
  // takes the text and the current time. The text is stored as given.
  void SaveOpinionRecord(const std::string& student_id, const std::string& content);
  void SaveOpinionHistory(const std::string& student_id, const std::string& content);
  // The student's archived texts, newest first (the later archive first within one second).
  base::Json GetOpinionHistories(const std::string& student_id);
  // An id that is not stored is no error.
  void DeleteOpinionHistory(const std::string& id);

 private:
  std::optional<std::vector<OpinionRecord>> read(const std::string& sql, const std::optional<std::string>& student_id) const;

  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
