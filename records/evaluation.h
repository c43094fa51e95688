#pragma once
// Performance-assessment evaluations per student and subject. The assessment's name, the level
// and the remark are encrypted field by field; student and subject stay clear. An evaluation is
// written once and never changed: the page deletes and records again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

struct EvalRecord {
  std::string id;
  std::string student_id;
  std::string subject;
  std::string evaluation_type;  // the assessment's name
  int64_t score = 0;
  std::string grade;  // "상", "중", "하" or empty
  std::string feedback;
  std::string created_at;  // RFC 3339, UTC
};
KESTROWAN_RECORD(EvalRecord, id, student_id, subject, evaluation_type, score, grade, feedback, created_at)

class Evaluations {
 public:
  explicit Evaluations(const core::SecureStore& secure) : secure_(secure) {}

  // Every student's evaluations, newest first, decrypted. nullopt without a store or when the
  // query fails; rows that cannot be read are left out.
  std::optional<std::vector<EvalRecord>> listEvaluations() const;

  // The list as JSON; [] without a store or on a failed query, null when there is none.
  base::Json GetCurriculumEvaluations();
  // Returned errors: no store, an encryption or store failure (nothing is written then).
  void SaveCurriculumEvaluation(const std::string& student_id, const std::string& subject,
                                const std::string& evaluation_type, const std::string& grade, int score,
                                const std::string& feedback);
  // An id that is not stored is no error.
  void DeleteCurriculumEvaluation(const std::string& id);

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
