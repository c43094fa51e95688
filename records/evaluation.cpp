/*
 * Saves, lists and deletes evaluations, encrypting three text fields on the way in and decrypting
 * them on the way out. Reading and writing treat trouble differently: the list turns a closed
 * store or failed query into nullopt, which readerResult shapes for the page, while save and
 * delete throw core::OpError. An empty grade bypasses the cipher in both directions.
 */
#include "records/evaluation.h"

#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/reader_result.h"

namespace kestrowan::records {

std::optional<std::vector<EvalRecord>> Evaluations::listEvaluations() const {
  const auto handle = secure_.get();
  if (!handle) return std::nullopt;
  // Borrowed from handle, which stays in scope until the whole list has been read.
  const core::Crypto& crypto = *handle.crypto;
  try {
    return handle.store->with([&](core::Connection& c) {
      std::vector<EvalRecord> out;
      // Saves within one second share their time; the later insert still comes first.
      core::Statement stmt = c.prepare(
          "SELECT id, student_id, subject, evaluation_type, score, grade, feedback, created_at "
          "FROM local_curriculum ORDER BY created_at DESC, rowid DESC");
      while (stmt.step()) {
        // Covers all eight selected columns, so one NULL, for example in created_at, drops the row
        // and the loop goes on.
        if (anyNull(stmt, 8)) continue;
        EvalRecord r;
        r.id = stmt.text(0);
        r.student_id = stmt.text(1);
        r.subject = stmt.text(2);
        r.evaluation_type = crypto.Decrypt(stmt.text(3));
        r.score = stmt.integer(4);
        r.grade = stmt.text(5);
        // Mirrors the save, which stores an empty grade as it is; there is no ciphertext to open.
        if (!r.grade.empty()) r.grade = crypto.Decrypt(r.grade);
        r.feedback = crypto.Decrypt(stmt.text(6));
        r.created_at = base::sqliteToRfc3339(stmt.text(7));
        out.push_back(std::move(r));
      }
      return out;
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
}

base::Json Evaluations::GetCurriculumEvaluations() { return readerResult(listEvaluations()); }

void Evaluations::SaveCurriculumEvaluation(const std::string& student_id, const std::string& subject,
                                           const std::string& evaluation_type, const std::string& grade, int score,
                                           const std::string& feedback) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  std::string name_field, grade_field, feedback_field;
  try {
    // All three fields are encrypted before the store is touched, so a failure on the last one
    // still leaves no row behind.
    name_field = handle.crypto->Encrypt(evaluation_type);
    // An empty grade stays empty in the table, which lets a row without a level be told from one
    // with a level without decrypting.
    grade_field = grade.empty() ? "" : handle.crypto->Encrypt(grade);
    feedback_field = handle.crypto->Encrypt(feedback);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
  const std::string id = base::newUuid();
  try {
    handle.store->with([&](core::Connection& c) {
      // The statement names no created_at; the table fills it in, and the listing sorts by it.
      c.exec(
          "INSERT INTO local_curriculum (id, student_id, subject, evaluation_type, score, grade, feedback) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          id, student_id, subject, name_field, score, grade_field, feedback_field);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

void Evaluations::DeleteCurriculumEvaluation(const std::string& id) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  try {
    handle.store->with([&](core::Connection& c) { c.exec("DELETE FROM local_curriculum WHERE id = ?", id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::records
