/*
 * Keeps two JSON texts for each grade, class and subject, one row each in a table for templates
 * and one for results. Saves go through one upsert helper and throw when the store is missing or
 * fails, while reads go through another that answers with an empty JSON default instead. Merging
 * is the one operation that looks inside a text: it reads, changes and writes the results row
 * within a single transaction.
 */
#include "records/subject_sentences.h"

#include <optional>

#include "base/json.h"
#include "core/op_error.h"
#include "core/store_messages.h"
#include "records/store_write.h"

namespace kestrowan::records {
namespace {

constexpr char kNoTemplate[] = "[]";
constexpr char kNoResults[] = "{}";
constexpr char kUnreadableResults[] = "저장된 교과 평어를 읽을 수 없어 새 평어를 더하지 못했습니다";

// Shared by the full save and the merge. On a conflict only the text and time change, since the id
// already fixes grade, class and subject.
constexpr char kUpsertResults[] =
    "INSERT INTO local_subject_results (id, grade, class_num, subject, results_json, updated_at) "
    "VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP) "
    "ON CONFLICT(id) DO UPDATE SET results_json = excluded.results_json, updated_at = CURRENT_TIMESTAMP";

// The subject goes last because it is free text and may hold underscores itself. The separators
// keep 1_12 apart from 11_2.
std::string rowKey(int grade, int class_num, const std::string& subject) {
  return std::to_string(grade) + "_" + std::to_string(class_num) + "_" + subject;
}

// The values are bound in the order id, grade, class, subject, text, so every statement passed in
// must list its placeholders that way.
void write(const core::SecureStore& secure, const std::string& sql, const std::string& id, int grade,
           int class_num, const std::string& subject, const std::string& text) {
  const auto handle = secure.require(core::kLocalDbNotInitializedKo);
  storeWrite(*handle.store, [&](core::Connection& c) { c.exec(sql, id, grade, class_num, subject, text); });
}

// The fallback stands in for no store, a store error, no row and a column without text. A stored
// empty text is a value and comes back empty.
template <typename... Args>
std::string readText(const core::SecureStore& secure, const std::string& sql, const std::string& fallback,
                     const Args&... args) {
  const auto handle = secure.get();
  if (!handle) return fallback;
  try {
    return handle.store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(sql);
      stmt.bindAll(args...);
      if (!stmt.step()) return std::string(fallback);
      return stmt.optText(0).value_or(fallback);
    });
  } catch (const core::StoreError&) {
    return fallback;
  }
}

}  // namespace

std::string subjectTemplateId(int grade, int class_num, const std::string& subject) {
  return "subj_" + rowKey(grade, class_num, subject);
}

std::string subjectResultsId(int grade, int class_num, const std::string& subject) {
  return "subj_res_" + rowKey(grade, class_num, subject);
}

void SubjectSentences::SaveSubjectTemplate(int grade, int class_num, const std::string& subject,
                                           const std::string& sentences_json) const {
  write(secure_,
        "INSERT INTO local_subject_templates (id, grade, class_num, subject, sentences_json, updated_at) "
        "VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP) "
        "ON CONFLICT(id) DO UPDATE SET sentences_json = excluded.sentences_json, updated_at = CURRENT_TIMESTAMP",
        subjectTemplateId(grade, class_num, subject), grade, class_num, subject, sentences_json);
}

// Finds the row by its three columns where the results go by id; both work because a save derives
// the id from those same values.
std::string SubjectSentences::GetSubjectTemplate(int grade, int class_num, const std::string& subject) const {
  return readText(secure_,
                  "SELECT sentences_json FROM local_subject_templates WHERE grade = ? AND class_num = ? AND subject = ?",
                  kNoTemplate, grade, class_num, subject);
}

void SubjectSentences::SaveSubjectResults(int grade, int class_num, const std::string& subject,
                                          const std::string& results_json) const {
  write(secure_, kUpsertResults, subjectResultsId(grade, class_num, subject), grade, class_num, subject, results_json);
}

std::string SubjectSentences::GetSubjectResults(int grade, int class_num, const std::string& subject) const {
  return readText(secure_, "SELECT results_json FROM local_subject_results WHERE id = ?", kNoResults,
                  subjectResultsId(grade, class_num, subject));
}

void SubjectSentences::MergeSubjectResult(int grade, int class_num, const std::string& subject,
                                          const std::string& student_id, const std::string& text) const {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  const std::string id = subjectResultsId(grade, class_num, subject);
  storeWrite(*handle.store, [&](core::Connection& c) {
    core::Transaction tx(c);
    // The lambda confines the read statement, so it is gone before the upsert and commit. No row
    // yields an empty text, which starts a new object below.
    const std::string stored = [&] {
      core::Statement read = c.prepare("SELECT results_json FROM local_subject_results WHERE id = ?");
      read.bindAll(id);
      return read.step() ? read.text(0) : std::string();
    }();
    // An empty text is what the page itself reads as no remarks yet.
    std::optional<base::Json> results = stored.empty() ? base::Json::object() : base::parseJson(stored);
    // Text such as null or 3 parses but cannot take a student key, hence the second check.
    // Throwing here skips the upsert and the commit, so the stored text stays.
    if (!results || !results->is_object()) throw core::OpError(kUnreadableResults);
    (*results)[student_id] = text;
    // The whole object is written out anew, so spacing in the stored text is not kept.
    c.exec(kUpsertResults, id, grade, class_num, subject, base::dumpJson(*results));
    tx.commit();
  });
}

}  // namespace kestrowan::records
