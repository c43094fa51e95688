#pragma once
// The attendance book: one record per absent school day of a student, kept only in the secure
// store. Date, kind and remark are encrypted each with a fresh nonce, so no query can filter on
// them: every read takes the whole table, decrypts it and filters in memory. The page edits a run
// of days (an absence event) through the list of its record ids.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

inline constexpr char kFieldTrip[] = "교외체험학습";

struct AttendanceRecord {
  std::string id;
  std::string student_id;
  std::string date;  // YYYY-MM-DD, as the page sends it
  std::string absence_type;
  std::string remark;
  double counted_days = 1.0;
  bool has_app = false;
  bool has_report = false;
  bool has_abs_report = false;
  std::string created_at;  // RFC 3339 UTC
};
KESTROWAN_RECORD(AttendanceRecord, id, student_id, date, absence_type, remark, counted_days, has_app, has_report,
                 has_abs_report, created_at)

class Attendance {
 public:
  explicit Attendance(const core::SecureStore& secure) : secure_(secure) {}

  // Every writer fails with "local attendance db not initialized" while no store is open, even
  // for an empty id list; other returned errors are the store's or the encryption's.
  void SaveAttendanceRecord(const std::string& student_id, const std::string& date, const std::string& absence_type,
                            const std::string& remark);
  // The readers give the JSON text of a list of AttendanceRecord, [] without a store or on a
  // failed query, and null when the query ran but kept no record. Records come in the store's order.
  base::JsonText GetMonthAttendanceRecords(const std::string& ym);
  // The school year beginning in March of `year`: from year-03-01 to (year+1)-02-29 as text.
  base::JsonText GetSchoolYearRecords(int year);
  // Deletes the old records and writes one per date, sharing `total_days`, in one transaction.
  void ReplaceAttendanceEvent(const std::vector<std::string>& old_ids, const std::string& student_id,
                              const std::vector<std::string>& dates, const std::string& absence_type,
                              const std::string& remark, double total_days, bool has_app, bool has_report,
                              bool has_abs_report);
  void DeleteAttendanceRecord(const std::string& id);
  // The bulk setters change every id in one transaction; an empty list changes nothing.
  void SaveAttendanceRemarks(const std::vector<std::string>& ids, const std::string& remark);
  // Each record counts total_days / ids.size().
  void SaveAttendanceDays(const std::vector<std::string>& ids, double total_days);
  void SaveAttendanceType(const std::vector<std::string>& ids, const std::string& absence_type);
  // doc_type "app", "report" or "abs_report"; any other fails with "invalid doc type".
  void SaveAttendanceDocs(const std::vector<std::string>& ids, const std::string& doc_type, bool status);

 private:
  template <typename Keep>
  base::JsonText readKept(const Keep& keep) const;

  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
