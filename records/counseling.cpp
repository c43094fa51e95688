/*
 * Reads and writes counselling notes in the local_counseling table, with the note text encrypted
 * on the way in and decrypted on the way out. Each method takes a handle from the secure store
 * first: the reader answers with an empty list when there is none, while the writers require one
 * and fail with an error. Writers that carry text seal it before they open the store, then run one
 * statement through storeWrite.
 */
#include "records/counseling.h"

#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_messages.h"
#include "records/field_encryption.h"
#include "records/store_write.h"

namespace kestrowan::records {

base::Json Counseling::GetCounselingRecords(const std::string& student_id) {
  const auto handle = secure_.get();
  if (!handle) return base::Json::array();
  base::Json list = base::Json::array();
  try {
    handle.store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(
          "SELECT id, student_id, date, type, content, created_at FROM local_counseling WHERE student_id = ? "
          "ORDER BY date DESC, created_at DESC");
      stmt.bindAll(student_id);
      while (stmt.step()) {
        bool complete = true;
        // One NULL among the six columns drops the row, even if the text itself is readable.
        for (int column = 0; column < 6; ++column) complete = complete && !stmt.isNull(column);
        if (!complete) continue;
        list.push_back(CounselingRecord{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3),
                                        handle.crypto->Decrypt(stmt.text(4)), base::sqliteToRfc3339(stmt.text(5))});
      }
    });
  } catch (const core::StoreError&) {
    // A fresh array is returned, so rows read before the failure are not passed on as if they were
    // the full list.
    return base::Json::array();
  }
  // A student whose rows were all skipped also ends up here and reads as null.
  return list.empty() ? base::Json(nullptr) : list;
}

void Counseling::SaveCounselingRecord(const std::string& student_id, const std::string& date, const std::string& type,
                                      const std::string& content) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  // Sealed outside the write, so an encryption failure throws before the table is touched.
  const std::string sealed = encryptedField(*handle.crypto, content);
  storeWrite(*handle.store, [&](core::Connection& c) {
    c.exec("INSERT INTO local_counseling (id, student_id, date, type, content) VALUES (?, ?, ?, ?, ?)", base::newUuid(),
           student_id, date, type, sealed);
  });
}

void Counseling::UpdateCounselingRecord(const std::string& id, const std::string& date, const std::string& type,
                                        const std::string& content) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  const std::string sealed = encryptedField(*handle.crypto, content);
  storeWrite(*handle.store, [&](core::Connection& c) {
    c.exec("UPDATE local_counseling SET date = ?, type = ?, content = ? WHERE id = ?", date, type, sealed, id);
  });
}

void Counseling::DeleteCounselingRecord(const std::string& id) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  storeWrite(*handle.store, [&](core::Connection& c) {
    c.exec("DELETE FROM local_counseling WHERE id = ?", id);
  });
}

}  // namespace kestrowan::records
