/*
 * Keeps attendance rows in the local database with date, kind and remark encrypted, and hands them
 * back as JSON text. Writers first take the store and crypto handle, encrypt what they must, and
 * only then enter the store to run their SQL; a store failure reaches the caller as an OpError.
 * The two readers differ only in the date test they pass to readKept, which copies raw rows under
 * the store's lock and decrypts and filters them afterwards. Edits of several rows share one
 * transaction, so a failure leaves none of them changed.
 */
#include "records/attendance.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/field_encryption.h"

namespace kestrowan::records {
namespace {

constexpr char kInvalidDocType[] = "invalid doc type";
constexpr char kSaveExecError[] = "SaveAttendanceRecord Exec error:";

// readKept addresses these columns by position, so their order must match its indexes. COALESCE
// gives the optional columns a value; the others are tested for NULL row by row.
constexpr char kSelectAll[] =
    "SELECT id, student_id, date, absence_type, COALESCE(remark, ''), COALESCE(counted_days, 1.0), "
    "COALESCE(has_app, 0), COALESCE(has_report, 0), COALESCE(has_abs_report, 0), created_at FROM local_attendance";

// Only the empty date, stored unencrypted, can meet an earlier record on (student_id, date).
constexpr char kInsertRecord[] =
    "INSERT INTO local_attendance (id, student_id, date, absence_type, remark, counted_days, has_app, has_report, "
    "has_abs_report, created_at) VALUES (?, ?, ?, ?, ?, 1.0, 0, 0, 0, CURRENT_TIMESTAMP) "
    "ON CONFLICT (student_id, date) DO UPDATE SET "
    "remark = CASE WHEN local_attendance.absence_type <> excluded.absence_type THEN excluded.remark "
    "ELSE local_attendance.remark END, "
    "absence_type = excluded.absence_type, counted_days = 1.0, created_at = CURRENT_TIMESTAMP";

// Has no conflict clause: a second row with the same student and stored date fails the insert and
// so undoes the whole replacement. created_at is not listed, so the table supplies it.
constexpr char kInsertEventDay[] =
    "INSERT INTO local_attendance (id, student_id, date, absence_type, remark, counted_days, has_app, has_report, "
    "has_abs_report) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr char kDeleteById[] = "DELETE FROM local_attendance WHERE id = ?";

// The column each document kind sets, each in a statement of its own: no column name is ever
// taken from the caller's text.
struct DocColumn {
  std::string_view doc_type;
  const char* update;
};
constexpr std::array<DocColumn, 3> kDocColumns = {{
    {"app", "UPDATE local_attendance SET has_app = ? WHERE id = ?"},
    {"report", "UPDATE local_attendance SET has_report = ? WHERE id = ?"},
    {"abs_report", "UPDATE local_attendance SET has_abs_report = ? WHERE id = ?"},
}};

// One prepared update by id, run for every id in list order inside one transaction.
template <typename Value>
void updateEach(core::Store& store, const char* sql, const std::vector<std::string>& ids, const Value& value) {
  // An error on one id leaves the block before the commit, and the updates already run are rolled
  // back. An id that matches no row changes nothing and is no error.
  try {
    store.with([&](core::Connection& c) {
      core::Transaction tx(c);
      core::Statement update = c.prepare(sql);
      for (const auto& id : ids) {
        update.bindAll(value, id);
        update.run();
        // A statement that has run must be reset before new values can be bound for the next id.
        update.reset();
      }
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

// Pads to four digits so that dates compare as text in calendar order: 987 gives "0987", which
// sorts before "2026".
std::string fourDigitYear(long long year) {
  char text[16];
  std::snprintf(text, sizeof text, "%04lld", year);
  return text;
}

}  // namespace

template <typename Keep>
base::JsonText Attendance::readKept(const Keep& keep) const {
  const auto handle = secure_.get();
  if (!handle) return {"[]"};
  // The stored texts of every row in one buffer, each row's as spans of it: read under the
  // store's lock, decrypted after it.
  constexpr std::array<int, 6> kTextColumns = {0, 1, 2, 3, 4, 9};  // id, student, date, kind, remark, created
  struct StoredRow {
    // For a first row with texts of 4, 2, 10, 8, 0 and 19 bytes this holds 0, 4, 6, 16, 24, 24,
    // 43; text i runs from edge[i] to edge[i + 1]. Offsets stay valid when the buffer grows, which
    // views into it would not.
    std::array<size_t, kTextColumns.size() + 1> edge;  // where each text begins, then the end of the last
    double counted_days;
    bool has_app, has_report, has_abs_report;
  };
  std::string texts;
  std::vector<StoredRow> rows;
  try {
    handle.store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(kSelectAll);
      while (stmt.step()) {
        // Rows the record cannot hold (a NULL creation time, say) are left out.
        if (stmt.isNull(0) || stmt.isNull(1) || stmt.isNull(2) || stmt.isNull(3) || stmt.isNull(9)) continue;
        StoredRow& r = rows.emplace_back();
        for (size_t i = 0; i < kTextColumns.size(); ++i) {
          r.edge[i] = texts.size();
          texts += stmt.textView(kTextColumns[i]);
        }
        r.edge.back() = texts.size();
        r.counted_days = stmt.real(5);
        r.has_app = stmt.integer(6) != 0;
        r.has_report = stmt.integer(7) != 0;
        r.has_abs_report = stmt.integer(8) != 0;
      }
    });
  } catch (const core::StoreError&) {
    // Rows read before the failure are dropped, since a partial list could be taken for the whole
    // one.
    return {"[]"};
  }

  // Written as the record's JSON would be, key for key; values written in clear by older
  // versions pass through the decryption.
  std::string out = "[";
  for (const StoredRow& r : rows) {
    const auto field = [&](size_t i) { return std::string_view(texts).substr(r.edge[i], r.edge[i + 1] - r.edge[i]); };
    // The date is decrypted first because the filter needs it; kind and remark are decrypted only
    // for rows that are kept.
    const std::string date = handle.crypto->Decrypt(field(2));
    if (!keep(date)) continue;
    // Anything beyond the opening bracket means a record is already written and needs a separator.
    if (out.size() > 1) out += ',';
    out += R"({"id":)";
    base::appendJsonString(out, field(0));
    out += R"(,"student_id":)";
    base::appendJsonString(out, field(1));
    out += R"(,"date":)";
    base::appendJsonString(out, date);
    out += R"(,"absence_type":)";
    base::appendJsonString(out, handle.crypto->Decrypt(field(3)));
    out += R"(,"remark":)";
    base::appendJsonString(out, handle.crypto->Decrypt(field(4)));
    out += R"(,"counted_days":)";
    base::appendJsonNumber(out, r.counted_days);
    out += r.has_app ? R"(,"has_app":true)" : R"(,"has_app":false)";
    out += r.has_report ? R"(,"has_report":true)" : R"(,"has_report":false)";
    out += r.has_abs_report ? R"(,"has_abs_report":true)" : R"(,"has_abs_report":false)";
    out += R"(,"created_at":)";
    base::appendJsonString(out, base::sqliteToRfc3339(field(5)));
    out += '}';
  }
  // The length is still 1 when no row was kept, whether the table was empty or the filter refused
  // every date.
  if (out.size() == 1) return {"null"};
  out += ']';
  return {std::move(out)};
}

void Attendance::SaveAttendanceRecord(const std::string& student_id, const std::string& date,
                                      const std::string& absence_type, const std::string& remark) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  const std::string id = base::newUuid();
  // A field trip saved without a remark gets its own kind as the remark. ReplaceAttendanceEvent
  // has no such rule and stores an empty remark as given.
  const std::string stored_remark = absence_type == kFieldTrip && remark.empty() ? std::string(kFieldTrip) : remark;
  // The same day encrypts to a different text on each save, so two saves of one date give two rows
  // instead of meeting on the unique key.
  const std::string enc_date = encryptedField(*handle.crypto, date);
  const std::string enc_type = encryptedField(*handle.crypto, absence_type);
  const std::string enc_remark = encryptedField(*handle.crypto, stored_remark);
  try {
    handle.store->with(
        [&](core::Connection& c) { c.exec(kInsertRecord, id, student_id, enc_date, enc_type, enc_remark); });
  } catch (const core::StoreError& e) {
    // This failure is also printed to the console before the caller gets its error.
    base::consolePrint(std::string(kSaveExecError) + " " + e.what());
    throw core::OpError(core::storeFailureText(e));
  }
}

base::JsonText Attendance::GetMonthAttendanceRecords(const std::string& ym) {
  // A prefix test: "2026-05" keeps that month, and an empty text keeps every record, even one with
  // an empty date.
  return readKept([&](const std::string& date) { return date.starts_with(ym); });
}

base::JsonText Attendance::GetSchoolYearRecords(int year) {
  // Every year ends on "-02-29" as text, so a leap day is never cut off.
  const std::string from = fourDigitYear(year) + "-03-01";
  // Widened before the addition, so the largest int does not overflow.
  const std::string to = fourDigitYear(static_cast<long long>(year) + 1) + "-02-29";
  // Both bounds are included: 2025 keeps 2025-03-01 to 2026-02-29. An empty date sorts below the
  // lower bound and is left out.
  return readKept([&](const std::string& date) { return from <= date && date <= to; });
}

void Attendance::ReplaceAttendanceEvent(const std::vector<std::string>& old_ids, const std::string& student_id,
                                        const std::vector<std::string>& dates, const std::string& absence_type,
                                        const std::string& remark, double total_days, bool has_app, bool has_report,
                                        bool has_abs_report) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  const std::string enc_type = encryptedField(*handle.crypto, absence_type);
  const std::string enc_remark = encryptedField(*handle.crypto, remark);
  std::vector<std::pair<std::string, std::string>> days;  // new id, encrypted date
  days.reserve(dates.size());
  // Ids and encrypted dates are ready before the store is entered, so an encryption failure leaves
  // the old records in place and the lock is held for the SQL alone.
  for (const auto& date : dates) days.emplace_back(base::newUuid(), encryptedField(*handle.crypto, date));
  // A total of 1.5 over three dates gives 0.5 each. Without dates no insert uses the share, and
  // the guard avoids a division by zero.
  const double share = dates.empty() ? 0.0 : total_days / static_cast<double>(dates.size());

  try {
    handle.store->with([&](core::Connection& c) {
      // Deletes and inserts commit together: if an insert fails, the deleted records come back.
      core::Transaction tx(c);
      core::Statement remove = c.prepare(kDeleteById);
      for (const auto& id : old_ids) {
        remove.bindAll(id);
        remove.run();
        remove.reset();
      }
      core::Statement insert = c.prepare(kInsertEventDay);
      for (const auto& [id, enc_date] : days) {
        insert.bindAll(id, student_id, enc_date, enc_type, enc_remark, share, has_app, has_report, has_abs_report);
        insert.run();
        insert.reset();
      }
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

void Attendance::DeleteAttendanceRecord(const std::string& id) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  try {
    // An unknown id deletes no row and is no error.
    handle.store->with([&](core::Connection& c) { c.exec(kDeleteById, id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

void Attendance::SaveAttendanceRemarks(const std::vector<std::string>& ids, const std::string& remark) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  if (ids.empty()) return;
  // The remark is encrypted once, so all the listed rows end up with the same stored text.
  updateEach(*handle.store, "UPDATE local_attendance SET remark = ? WHERE id = ?", ids,
             encryptedField(*handle.crypto, remark));
}

void Attendance::SaveAttendanceDays(const std::vector<std::string>& ids, double total_days) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  // Must stay ahead of the division below, which has the list's size as its divisor.
  if (ids.empty()) return;
  updateEach(*handle.store, "UPDATE local_attendance SET counted_days = ? WHERE id = ?", ids,
             total_days / static_cast<double>(ids.size()));
}

void Attendance::SaveAttendanceType(const std::vector<std::string>& ids, const std::string& absence_type) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  if (ids.empty()) return;
  updateEach(*handle.store, "UPDATE local_attendance SET absence_type = ? WHERE id = ?", ids,
             encryptedField(*handle.crypto, absence_type));
}

void Attendance::SaveAttendanceDocs(const std::vector<std::string>& ids, const std::string& doc_type, bool status) {
  const auto handle = secure_.require(core::kLocalAttendanceDbNotInitialized);
  // Returns before the kind is looked up, so an unknown doc_type passes without an error when the
  // list is empty.
  if (ids.empty()) return;
  const DocColumn* column = nullptr;
  // The caller's text is only compared, never placed in SQL; it selects one of the fixed
  // statements or none.
  for (const auto& entry : kDocColumns) {
    if (entry.doc_type == doc_type) column = &entry;
  }
  if (column == nullptr) throw core::OpError(kInvalidDocType);
  updateEach(*handle.store, column->update, ids, status);
}

}  // namespace kestrowan::records
