/*
 * Reads and writes opinion texts, sealing them on the way in and opening them on the way out. Both
 * readers share one query helper and pass its optional list to readerResult, so a missing store or
 * failed query becomes an answer, not an exception. The writers instead require the store, seal
 * the text and then run one statement through storeWrite. Saving and archiving are separate calls:
 * saving over a text does not archive it.
 */
#include "records/opinion.h"

#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_messages.h"
#include "records/field_encryption.h"
#include "records/reader_result.h"
#include "records/store_write.h"

namespace kestrowan::records {

// Columns are read by position, so each SELECT must list id, student_id, content and created_at in
// that order. A given student_id needs exactly one "?" in the SQL.
std::optional<std::vector<OpinionRecord>> Opinions::read(const std::string& sql,
                                                         const std::optional<std::string>& student_id) const {
  const auto handle = secure_.get();
  if (!handle) return std::nullopt;
  const core::Crypto& crypto = *handle.crypto;
  try {
    return handle.store->with([&](core::Connection& c) {
      std::vector<OpinionRecord> out;
      core::Statement stmt = c.prepare(sql);
      if (student_id) stmt.bindAll(*student_id);
      while (stmt.step()) {
        if (anyNull(stmt, 4)) continue;
        out.push_back(OpinionRecord{stmt.text(0), stmt.text(1), crypto.Decrypt(stmt.text(2)),
                                    base::sqliteToRfc3339(stmt.text(3))});
      }
      return out;
    });
  } catch (const core::StoreError&) {
    // Other exceptions than StoreError pass on to the caller.
    return std::nullopt;
  }
}

// The query has no ORDER BY, so the order of the students is not fixed.
base::Json Opinions::GetOpinionRecords() {
  return readerResult(read("SELECT id, student_id, content, created_at FROM local_opinions", std::nullopt));
}

void Opinions::SaveOpinionRecord(const std::string& student_id, const std::string& content) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  // Sealing comes before the write, so a failed encryption leaves the existing row as it was.
  const std::string sealed = encryptedField(*handle.crypto, content);
  // One statement, so two saves for one student at once leave one row with the later text.
  storeWrite(*handle.store, [&](core::Connection& c) {
    // The new UUID counts only for an insert, as the update does not name id. The conflict clause
    // needs a unique student_id in the table.
    c.exec(
        "INSERT INTO local_opinions (id, student_id, content) VALUES (?, ?, ?) "
        "ON CONFLICT(student_id) DO UPDATE SET content = excluded.content, created_at = CURRENT_TIMESTAMP",
        base::newUuid(), student_id, sealed);
  });
}

void Opinions::SaveOpinionHistory(const std::string& student_id, const std::string& content) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  const std::string sealed = encryptedField(*handle.crypto, content);
  storeWrite(*handle.store, [&](core::Connection& c) {
    // A plain insert: archiving the same text twice leaves two entries.
    c.exec("INSERT INTO local_opinion_histories (id, student_id, content) VALUES (?, ?, ?)", base::newUuid(),
           student_id, sealed);
  });
}

base::Json Opinions::GetOpinionHistories(const std::string& student_id) {
  return readerResult(read(
      "SELECT id, student_id, content, created_at FROM local_opinion_histories WHERE student_id = ? "
      "ORDER BY created_at DESC, rowid DESC",
      student_id));
}

void Opinions::DeleteOpinionHistory(const std::string& id) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  storeWrite(*handle.store, [&](core::Connection& c) { c.exec("DELETE FROM local_opinion_histories WHERE id = ?", id); });
}

}  // namespace kestrowan::records
