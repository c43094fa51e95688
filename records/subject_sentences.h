#pragma once
// Per class and subject, the teacher's base sentences for subject remarks and the remarks written
// so far. Both are opaque JSON texts the subject-learning page owns: stored and returned as given,
// neither checked nor encrypted.
#include <string>

#include "core/secure_store.h"

namespace kestrowan::records {

// "subj_3_2_국어" for class 3-2 and 국어.
std::string subjectTemplateId(int grade, int class_num, const std::string& subject);
// "subj_res_3_2_국어".
std::string subjectResultsId(int grade, int class_num, const std::string& subject);

class SubjectSentences {
 public:
  explicit SubjectSentences(const core::SecureStore& secure) : secure_(secure) {}

  // Returned errors (core::OpError): no store, the store's. The later save of a class and subject wins.
  void SaveSubjectTemplate(int grade, int class_num, const std::string& subject,
                           const std::string& sentences_json) const;
  // "[]" when nothing was saved, without a store or when the read fails.
  std::string GetSubjectTemplate(int grade, int class_num, const std::string& subject) const;

  void SaveSubjectResults(int grade, int class_num, const std::string& subject, const std::string& results_json) const;
  // "{}" when nothing was saved, without a store or when the read fails.
  std::string GetSubjectResults(int grade, int class_num, const std::string& subject) const;
  // Puts one student's remark into the stored results of a class and subject, the other students'
  // remarks left as they are, in one transaction: a save between a read and a write of the page
  // would otherwise be undone. Returned errors: no store, the store's, and stored results that are
  // not a JSON object (left unchanged).
  void MergeSubjectResult(int grade, int class_num, const std::string& subject, const std::string& student_id,
                          const std::string& text) const;

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
