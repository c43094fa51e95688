/*
 * Runs Attendance against a test store and checks what the page would read, with each record
 * flattened into one line so that a whole school year compares as a list of strings. The fixture
 * saves, reads and finds ids through the class's own operations, and goes to the table directly to
 * plant unusual rows, clear it or look at stored values. The cases cover edits on a run of days,
 * the exact JSON text, date filters, clear and damaged rows, rollback, a missing key or store, and
 * a reader running beside a writer.
 */
#include "records/attendance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "base/time_format.h"
#include "core/op_error.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Spelled out here rather than taken from the core constant, so a change of the message fails the
// test.
constexpr char kNoStore[] = "local attendance db not initialized";

using Ids = std::vector<std::string>;

// secure_ and helpers such as store() and crypto() come from the base fixture. attendance_ holds a
// reference to secure_, so whatever a test publishes there later also reaches attendance_.
class AttendanceTest : public test_support::RecordsTest {
 protected:
  // The readers' lists as the page receives them.
  base::Json year(int school_year) { return base::parseJsonOrThrow(attendance_.GetSchoolYearRecords(school_year).text); }
  base::Json month(const std::string& ym) { return base::parseJsonOrThrow(attendance_.GetMonthAttendanceRecords(ym).text); }

  // "student|date|kind|remark|days|flags" for every record the school year holds, as the page
  // reads them; flags are the letters a (application), r (report), n (absence notice).
  std::vector<std::string> book(int school_year = 2026) {
    std::vector<std::string> out;
    const base::Json list = year(school_year);
    // The reader answers null when it kept nothing; for comparing, that becomes an empty list.
    if (list.is_null()) return out;
    for (const auto& r : list) out.push_back(line(r));
    return out;
  }
  // The flag letters come in the fixed order a, r, n, so an application and an absence notice
  // without a report read "an".
  static std::string line(const base::Json& r) {
    std::string flags = std::string(r["has_app"].get<bool>() ? "a" : "") + (r["has_report"].get<bool>() ? "r" : "") +
                        (r["has_abs_report"].get<bool>() ? "n" : "");
    char days[32];
    // Four significant digits keep the expectations short: 2.5 / 3 prints as 0.8333 and 1.0 as 1.
    std::snprintf(days, sizeof days, "%.4g", r["counted_days"].get<double>());
    return r["student_id"].get<std::string>() + "|" + r["date"].get<std::string>() + "|" +
           r["absence_type"].get<std::string>() + "|" + r["remark"].get<std::string>() + "|" + days + "|" + flags;
  }

  // The ids of the student's records in the school year 2026, by date.
  Ids idsOf(const std::string& student) {
    std::vector<std::pair<std::string, std::string>> dated;
    const base::Json list = year(2026);
    if (list.is_null()) return {};
    for (const auto& r : list) {
      if (r["student_id"] == student) dated.emplace_back(r["date"], r["id"]);
    }
    // Records arrive in the store's order. Sorting the pairs puts the earliest date first, with
    // the id as tie-break, so a case can rely on run[0] being the first day of the run.
    std::sort(dated.begin(), dated.end());
    Ids ids;
    for (const auto& [date, id] : dated) ids.push_back(id);
    return ids;
  }

  void save(const std::string& student, const std::string& date, const std::string& kind = "질병결석",
            const std::string& remark = "") {
    attendance_.SaveAttendanceRecord(student, date, kind, remark);
  }

  // A row as an older version wrote it: every field in clear.
  void putClearRow(const std::string& id, const std::string& student, const std::string& date, const std::string& kind,
                   const std::optional<std::string>& remark) {
    // Goes around the writers and their encryption. created_at is not named, so the table fills it
    // in and the readers do not leave the row out.
    store().with([&](core::Connection& c) {
      c.exec("INSERT INTO local_attendance (id, student_id, date, absence_type, remark) VALUES (?, ?, ?, ?, ?)", id,
             student, date, kind, remark);
    });
  }

  std::vector<std::string> storedColumn(const std::string& column) {
    return store().with([&](core::Connection& c) {
      std::vector<std::string> out;
      // Rows come in the order they were inserted, so index 0 is the first one saved. A column
      // name cannot be bound as a value, hence the joined text.
      core::Statement stmt = c.prepare("SELECT " + column + " FROM local_attendance ORDER BY rowid");
      while (stmt.step()) out.push_back(stmt.text(0));
      return out;
    });
  }

  Attendance attendance_{secure_};
};

// Each case starts from the same run of three days of one student (05-21, 05-22, 05-26, the
// result report ticked on all three) and one day of another student.
struct OperationCase {
  const char* label;
  // Gets the ids sorted by date: run[0] is 05-21, run[1] is 05-22 and run[2] is 05-26.
  std::function<void(Attendance&, const Ids& run)> act;
  // The lines of s1 only; the loop adds the other student's line.
  std::vector<std::string> expected;
  bool replaces = false;  // the run's old ids must be gone
};

TEST_F(AttendanceTest, OperationsOnARunOfDays) {
  // Added to what every case expects, because no operation on the run of s1 may touch this record.
  const std::vector<std::string> other = {"s2|2026-05-21|기타결석|가족 행사|1|"};
  const std::vector<OperationCase> cases = {
      {"replacing with two dates splits the total over two new records and keeps the flags",
       [](Attendance& a, const Ids& run) {
         // The total of 2.0 over two dates gives 1 each, and 05-26 is gone with the old run. The
         // report flag is kept only because the caller passes it again; nothing is copied from the
         // old records.
         a.ReplaceAttendanceEvent(run, "s1", {"2026-05-21", "2026-05-22"}, "인정결석", "", 2.0, false, true, false);
       },
       {"s1|2026-05-21|인정결석||1|r", "s1|2026-05-22|인정결석||1|r"}, true},
      {"the replacement shares the given total, not one day per date",
       [](Attendance& a, const Ids& run) {
         // 1.5 over three dates is 0.5 each, and the two flags passed as true show as "an".
         a.ReplaceAttendanceEvent(run, "s1", {"2026-06-01", "2026-06-02", "2026-06-03"}, "질병결석", "독감", 1.5, true,
                                  false, true);
       },
       {"s1|2026-06-01|질병결석|독감|0.5|an", "s1|2026-06-02|질병결석|독감|0.5|an", "s1|2026-06-03|질병결석|독감|0.5|an"}, true},
      {"an empty date list only deletes",
       [](Attendance& a, const Ids& run) { a.ReplaceAttendanceEvent(run, "s1", {}, "질병결석", "", 0, false, false, false); },
       {}, true},
      {"a field trip replaced with an empty remark keeps it empty",
       [](Attendance& a, const Ids& run) {
         // SaveAttendanceRecord would fill in the kind as the remark here; a replacement stores
         // what it is given.
         a.ReplaceAttendanceEvent(run, "s1", {"2026-05-21"}, kFieldTrip, "", 1, true, true, false);
       },
       {"s1|2026-05-21|교외체험학습||1|ar"}, true},
      {"old ids that match nothing delete nothing",
       [](Attendance& a, const Ids&) {
         // With no old record deleted, the new date joins the run as a fourth record.
         a.ReplaceAttendanceEvent({"no-such-id"}, "s1", {"2026-07-01"}, "질병결석", "", 1, false, false, false);
       },
       {"s1|2026-05-21|질병결석|감기|1|r", "s1|2026-05-22|질병결석|감기|1|r", "s1|2026-05-26|질병결석|감기|1|r",
        "s1|2026-07-01|질병결석||1|"}},
      {"2.5 days over three records gives each a third of it",
       [](Attendance& a, const Ids& run) { a.SaveAttendanceDays(run, 2.5); },
       {"s1|2026-05-21|질병결석|감기|0.8333|r", "s1|2026-05-22|질병결석|감기|0.8333|r",
        "s1|2026-05-26|질병결석|감기|0.8333|r"}},
      {"0 days sets each to 0",
       [](Attendance& a, const Ids& run) { a.SaveAttendanceDays(run, 0); },
       {"s1|2026-05-21|질병결석|감기|0|r", "s1|2026-05-22|질병결석|감기|0|r", "s1|2026-05-26|질병결석|감기|0|r"}},
      {"changing the kind leaves the remark",
       [](Attendance& a, const Ids& run) { a.SaveAttendanceType(run, kFieldTrip); },
       {"s1|2026-05-21|교외체험학습|감기|1|r", "s1|2026-05-22|교외체험학습|감기|1|r",
        "s1|2026-05-26|교외체험학습|감기|1|r"}},
      {"a new remark on part of the run",
       [](Attendance& a, const Ids& run) { a.SaveAttendanceRemarks({run[0], run[1]}, "병원 진료"); },
       {"s1|2026-05-21|질병결석|병원 진료|1|r", "s1|2026-05-22|질병결석|병원 진료|1|r", "s1|2026-05-26|질병결석|감기|1|r"}},
      {"each document kind sets its own flag",
       [](Attendance& a, const Ids& run) {
         // Every record starts with r. The first call adds a, the second removes r, and the third
         // gives n to the last day alone, hence "a", "a" and "an".
         a.SaveAttendanceDocs(run, "app", true);
         a.SaveAttendanceDocs(run, "report", false);
         a.SaveAttendanceDocs({run[2]}, "abs_report", true);
       },
       {"s1|2026-05-21|질병결석|감기|1|a", "s1|2026-05-22|질병결석|감기|1|a", "s1|2026-05-26|질병결석|감기|1|an"}},
      {"deleting one record leaves the others",
       [](Attendance& a, const Ids& run) {
         a.DeleteAttendanceRecord(run[1]);
         // Deleting an id that does not exist must pass without an error.
         a.DeleteAttendanceRecord("no-such-id");
       },
       {"s1|2026-05-21|질병결석|감기|1|r", "s1|2026-05-26|질병결석|감기|1|r"}},
      {"empty id lists change nothing, whatever the document kind",
       [](Attendance& a, const Ids&) {
         // With ids in the list this kind would be refused; the empty list returns before the kind
         // is looked up.
         a.SaveAttendanceDocs({}, "no-such-kind", true);
         a.SaveAttendanceDays({}, 9);
         a.SaveAttendanceType({}, "x");
         a.SaveAttendanceRemarks({}, "x");
       },
       {"s1|2026-05-21|질병결석|감기|1|r", "s1|2026-05-22|질병결석|감기|1|r", "s1|2026-05-26|질병결석|감기|1|r"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one fixture, so each must clear what the one before left in the table.
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM local_attendance"); });
    for (const char* date : {"2026-05-21", "2026-05-22", "2026-05-26"}) save("s1", date, "질병결석", "감기");
    save("s2", "2026-05-21", "기타결석", "가족 행사");
    // A save does not return the id it made, so the ids are read back.
    const Ids run = idsOf("s1");
    ASSERT_EQ(run.size(), 3u);
    // A save writes all flags as false, so the report is ticked in a second step.
    attendance_.SaveAttendanceDocs(run, "report", true);

    c.act(attendance_, run);

    std::vector<std::string> expected = c.expected;
    expected.insert(expected.end(), other.begin(), other.end());
    EXPECT_THAT(book(), UnorderedElementsAreArray(expected));
    if (c.replaces) {
      // The lines compared above carry no ids. This tells new records from old ones that were
      // changed in place.
      for (const auto& id : idsOf("s1")) EXPECT_EQ(std::count(run.begin(), run.end(), id), 0) << "old id kept";
    }
  }
}

TEST_F(AttendanceTest, SavedRecordsAreEncryptedAndNeverMergeOnTheDate) {
  save("s1", "2026-05-21", "질병결석", "독감");
  // The same day again: the two encrypted dates differ, so the unique index sees no conflict and
  // both records stay.
  save("s1", "2026-05-21", "질병결석", "독감");
  // The empty remark of a field trip is saved as the kind itself, which is why the kind appears
  // twice in the expected line.
  save("s1", "2026-05-22", kFieldTrip, "");
  save("s1", "2026-05-25", kFieldTrip, "박물관");

  EXPECT_THAT(book(), UnorderedElementsAre("s1|2026-05-21|질병결석|독감|1|", "s1|2026-05-21|질병결석|독감|1|",
                                           "s1|2026-05-22|교외체험학습|교외체험학습|1|",
                                           "s1|2026-05-25|교외체험학습|박물관|1|"));
  const Ids all = idsOf("s1");
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 4u);

  // Nothing readable is stored, and equal values differ in the store.
  for (const char* column : {"date", "absence_type", "remark"}) {
    const auto stored = storedColumn(column);
    ASSERT_EQ(stored.size(), 4u);
    for (const auto& value : stored) {
      EXPECT_EQ(value.find("2026"), std::string::npos) << column;
      EXPECT_EQ(value.find("결석"), std::string::npos) << column;
      // Decrypt hands clear text back unchanged, so a result equal to the stored value would mean
      // that it was never encrypted.
      EXPECT_NE(crypto().Decrypt(value), value) << column;
    }
    // Rows 0 and 1 were saved with identical values, so they can differ only if each value is
    // encrypted afresh.
    EXPECT_NE(stored[0], stored[1]) << column;
  }
  // The student id is stored in clear, unlike the three columns above.
  EXPECT_EQ(storedColumn("student_id"), (std::vector<std::string>{"s1", "s1", "s1", "s1"}));
}

TEST_F(AttendanceTest, RecordJsonKeepsItsKeysInOrder) {
  save("s1", "2026-05-21", "질병결석", "독감");
  const base::Json list = month("2026-05");
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this check relies on base::Json keeping the keys as
  // they came.
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("id", "student_id", "date", "absence_type", "remark", "counted_days", "has_app",
                                "has_report", "has_abs_report", "created_at"));
  // The text must say 1.0; a plain 1 would be parsed as an integer.
  EXPECT_TRUE(list[0]["counted_days"].is_number_float());
  // A UUID written with its hyphens has 36 characters.
  EXPECT_EQ(list[0]["id"].get<std::string>().size(), 36u);
  const std::string created = list[0]["created_at"];
  EXPECT_EQ(created.size(), 20u) << created;  // YYYY-MM-DDTHH:MM:SSZ
  EXPECT_EQ(created.back(), 'Z');
}

// The page has always received the list as the records' JSON tree writes it; odd values and
// all, the text stays the same byte for byte.
TEST_F(AttendanceTest, TheListIsTheRecordsJsonByteForByte) {
  struct Row {
    // The record as the page should get it; created_at stays empty here and is filled in from
    // stored_created further down.
    AttendanceRecord r;
    const char* stored_created;  // as SQLite keeps it
    bool sealed = true;          // false: written in clear by an older version
  };
  // Each row carries something awkward: quotes and backslashes, control characters, a time with an
  // offset, an emoji, broken UTF-8, or very large and small numbers. The length 21 is needed for
  // the text with a zero byte, which would otherwise end at that byte.
  const std::vector<Row> rows = {
      {{"id-1", "s1", "2026-05-21", "질병결석", R"(say "hi" \ C:\temp\)", 1.0, true, false, true, ""},
       "2026-05-21 08:30:00"},
      {{"id-2", "s\"2", "2026-05-22", "기타결석", std::string("tab\tnew\nline\r\x01\x1f\x7f\0 end", 21), 1.0 / 3,
        false, true, false, ""},
       "2026-05-22 23:59:59"},
      {{"id-3", "s3", "2027-02-28", "인정결석", "", 0.5, false, false, false, ""}, "2026-05-23T01:02:03+09:00"},
      {{"id-4", "학생-넷", "2026-03-01", kFieldTrip, "병원 진료 후 등교 😀", 1e17, true, true, true, ""}, "yesterday"},
      {{"id-5", "s5", "2026-12-31", "질병결석", "\xff\xfe broken \xc3", 2.0, false, false, false, ""},
       "2026-12-31 00:00:00", false},
      {{"id-6", "s6", "2026-06-01", "질병결석", "", 1e-7, false, false, false, ""}, "2026-06-01 00:00:00.123"},
  };
  store().with([&](core::Connection& c) {
    // A row that is not sealed goes in as it is, so the broken bytes of id-5 also have to survive
    // Decrypt as clear text.
    const auto seal = [&](bool sealed, const std::string& text) { return sealed ? crypto().Encrypt(text) : text; };
    for (const Row& row : rows) {
      const AttendanceRecord& r = row.r;
      c.exec("INSERT INTO local_attendance (id, student_id, date, absence_type, remark, counted_days, has_app, "
             "has_report, has_abs_report, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             r.id, r.student_id, seal(row.sealed, r.date), seal(row.sealed, r.absence_type),
             seal(row.sealed, r.remark), r.counted_days, r.has_app, r.has_report, r.has_abs_report,
             row.stored_created);
    }
    // Outside the year, and a row the record cannot hold: neither is listed.
    c.exec("INSERT INTO local_attendance (id, student_id, date, absence_type, created_at) VALUES "
           "('id-7', 's7', ?, ?, '2026-01-01 00:00:00')",
           crypto().Encrypt("2026-02-28"), crypto().Encrypt("질병결석"));
    c.exec("INSERT INTO local_attendance (id, student_id, date, absence_type, created_at) VALUES "
           "('id-8', 's8', ?, ?, NULL)",
           crypto().Encrypt("2026-05-01"), crypto().Encrypt("질병결석"));
  });

  std::vector<AttendanceRecord> expected;
  for (const Row& row : rows) {
    expected.push_back(row.r);
    // Uses the reader's own time conversion, so a mistake in that conversion would show only in
    // the pieces spelled out below.
    expected.back().created_at = base::sqliteToRfc3339(row.stored_created);
  }
  const std::string text = attendance_.GetSchoolYearRecords(2026).text;
  // Also fixes the order of the list: the rows must come back as they were inserted.
  EXPECT_EQ(text, base::dumpJson(base::Json(expected)));
  // What the tree writes, spelled out where it is least obvious.
  for (const char* piece : {R"("remark":"say \"hi\" \\ C:\\temp\\")", R"("student_id":"s\"2")",
                            "\"remark\":\"tab\\tnew\\nline\\r\\u0001\\u001f\x7f\\u0000 end\"",
                            R"("counted_days":0.3333333333333333)",
                            R"("counted_days":1.0,"has_app":true)", R"("counted_days":1e+17)", R"("counted_days":1e-07)",
                            R"("created_at":"2026-05-22T23:59:59Z")", R"("created_at":"2026-05-22T16:02:03Z")",
                            R"("created_at":"yesterday")", "\"remark\":\"\xef\xbf\xbd\xef\xbf\xbd broken \xef\xbf\xbd\"",
                            R"("remark":"","counted_days":0.5)"}) {
    // 01:02:03 at +09:00 is 16:02:03Z on the day before, a time that cannot be read stays as it
    // is, and each of the three broken bytes becomes one U+FFFD.
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST_F(AttendanceTest, ReadersFilterOnTheDecryptedDateAsText) {
  // Dates on both sides of each bound. 2026-02-29 is no real day, but the filter compares text and
  // must keep it at the end of school year 2025.
  for (const char* date : {"2025-02-28", "2025-03-01", "2025-12-31", "2026-02-28", "2026-02-29", "2026-03-01",
                           "2026-05-01", "2026-05-31", "2026-06-01"}) {
    save("s1", date);
  }
  const auto dates = [](const base::Json& list) {
    std::vector<std::string> out;
    if (!list.is_null()) {
      for (const auto& r : list) out.push_back(r["date"]);
    }
    // Sorted because the order of the list is not what this test is about.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_THAT(dates(year(2025)),
              ElementsAre("2025-03-01", "2025-12-31", "2026-02-28", "2026-02-29"));
  EXPECT_THAT(dates(year(2026)), ElementsAre("2026-03-01", "2026-05-01", "2026-05-31", "2026-06-01"));
  EXPECT_THAT(dates(month("2026-05")), ElementsAre("2026-05-01", "2026-05-31"));
  // Every date starts with the empty text, so all nine come back.
  EXPECT_EQ(dates(month("")).size(), 9u);

  // A query that ran and kept nothing answers null, not an empty list.
  EXPECT_TRUE(year(2030).is_null());
  EXPECT_TRUE(month("2026-08").is_null());
}

TEST_F(AttendanceTest, LegacyAndDamagedRowsReadBack) {
  putClearRow("old-1", "s1", "2026-04-06", "질병결석", "감기");
  putClearRow("old-2", "s1", "2026-04-07", "교외체험학습", std::nullopt);
  putClearRow("old-3", "s1", "2026-03-02", "질병결석", "");
  store().with([](core::Connection& c) {
    // With no creation time, old-3 must be missing from the book below although its date lies in
    // the school year.
    c.exec("UPDATE local_attendance SET created_at = NULL WHERE id = 'old-3'");
    // NULL days read as 1 and a NULL flag as false, so old-2 is expected with "1" and no letters.
    c.exec("UPDATE local_attendance SET counted_days = NULL, has_app = NULL WHERE id = 'old-2'");
  });
  save("s1", "2026-04-08", "질병결석", "감기");

  EXPECT_THAT(book(), UnorderedElementsAre("s1|2026-04-06|질병결석|감기|1|", "s1|2026-04-07|교외체험학습||1|",
                                           "s1|2026-04-08|질병결석|감기|1|"));
  // These are old-1, old-2 and the new record; clear and encrypted dates pass the same filter.
  EXPECT_EQ(month("2026-04").size(), 3u);

  // A clear row is edited like any other; its new values are stored encrypted.
  attendance_.SaveAttendanceRemarks({"old-1"}, "병원");
  EXPECT_THAT(book(), ::testing::Contains("s1|2026-04-06|질병결석|병원|1|"));
  // Index 0 is old-1, the first row inserted.
  EXPECT_NE(storedColumn("remark")[0], "병원");
}

TEST_F(AttendanceTest, AReplacementThatCannotWriteKeepsTheOldRun) {
  for (const char* date : {"2026-05-21", "2026-05-22"}) save("s1", date, "질병결석", "감기");
  const Ids run = idsOf("s1");
  const auto before = book();

  // Two empty dates meet on the unique index: the second insert fails after the deletes ran.
  EXPECT_THROW(attendance_.ReplaceAttendanceEvent(run, "s1", {"2026-06-01", "", ""}, "인정결석", "", 3, false, false, false),
               core::OpError);
  // The insert for 2026-06-01 had already succeeded, so this shows that both it and the deletes
  // were undone.
  EXPECT_EQ(book(), before);
  // The same ids as before prove that the old rows themselves are back, not copies of them.
  EXPECT_EQ(idsOf("s1"), run);

  // So does a bulk setter whose kind is not one of the document kinds.
  EXPECT_EQ(errorOf([&] { attendance_.SaveAttendanceDocs({run[0]}, "has_app = 1, remark", true); }), "invalid doc type");
  // The text resembles SQL but was only compared with the known kinds, so no statement ran.
  EXPECT_EQ(book(), before);
}

TEST_F(AttendanceTest, WithoutAKeyNothingIsStoredInClear) {
  // Replaces the fixture's crypto with one that has no key while the store stays open, so the
  // writers get past their store check and fail at the encryption.
  secure_.publishCrypto(std::make_shared<const core::Crypto>());
  EXPECT_THROW(save("s1", "2026-05-21"), core::OpError);
  EXPECT_THROW(attendance_.ReplaceAttendanceEvent({}, "s1", {"2026-05-21"}, "질병결석", "", 1, false, false, false),
               core::OpError);
  // Both writers encrypt before they enter the store, so neither leaves a row behind.
  EXPECT_EQ(rows("local_attendance"), 0);
}

TEST_F(AttendanceTest, TheEmptyDateMeetsItsEarlierRecord) {
  // The empty date is stored as it is, so a second save finds the first record and changes it;
  // the kinds compare as stored (encrypted afresh each time), so the new remark always wins.
  save("s1", "", "질병결석", "감기");
  // An empty month is the way to read this record, since the school year filter leaves an empty
  // date out.
  const std::string id = month("")[0]["id"];
  // The flag and the day count are changed first so that the second save shows what it resets: the
  // days go back from 0.5 to 1, while the application flag stays.
  attendance_.SaveAttendanceDocs({id}, "app", true);
  attendance_.SaveAttendanceDays({id}, 0.5);
  save("s1", "", "기타결석", "다른 메모");
  const base::Json all = month("");
  ASSERT_EQ(all.size(), 1u);
  // The conflict changes the first row, so the new id made for the second save is not used.
  EXPECT_EQ(all[0]["id"], id);
  EXPECT_EQ(line(all[0]), "s1||기타결석|다른 메모|1|a");
  EXPECT_THAT(book(), IsEmpty());  // outside every school year
}

TEST_F(AttendanceTest, WithoutAStoreReadersAnswerEmptyAndWritersRefuse) {
  core::SecureStore secure;  // nothing published
  Attendance attendance(secure);
  EXPECT_EQ(attendance.GetSchoolYearRecords(2026).text, "[]");
  EXPECT_EQ(attendance.GetMonthAttendanceRecords("").text, "[]");

  // The lists passed here are empty, so the bulk setters also show that the store check comes
  // before their early return.
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"save", [&] { attendance.SaveAttendanceRecord("s1", "2026-05-21", "질병결석", ""); }},
      {"replace", [&] { attendance.ReplaceAttendanceEvent({}, "s1", {}, "질병결석", "", 0, false, false, false); }},
      {"delete", [&] { attendance.DeleteAttendanceRecord("x"); }},
      {"remarks", [&] { attendance.SaveAttendanceRemarks({}, ""); }},
      {"days", [&] { attendance.SaveAttendanceDays({}, 1); }},
      {"type", [&] { attendance.SaveAttendanceType({}, ""); }},
      {"docs", [&] { attendance.SaveAttendanceDocs({}, "app", true); }},
  };
  for (const auto& [label, write] : writers) EXPECT_EQ(errorOf(write), kNoStore) << label;
}

// A reader running beside replacements always sees the run whole, before or after.
TEST_F(AttendanceTest, ReadersNeverSeeAHalfWrittenRun) {
  for (const char* date : {"2026-05-21", "2026-05-22", "2026-05-26"}) save("s1", date);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 150; ++i) {
      // Read again in every round, because the round before deleted the ids it had found.
      const Ids run = idsOf("s1");
      // Each round swaps the kind on all three days, so a reader that caught old and new records
      // together would see two kinds.
      attendance_.ReplaceAttendanceEvent(run, "s1", {"2026-05-21", "2026-05-22", "2026-05-26"},
                                         i % 2 ? "질병결석" : "기타결석", "", 3, false, false, false);
    }
    done = true;
  });
  int reads = 0;
  std::vector<std::string> torn;
  // The second condition makes sure of at least one read even if the writer finishes first.
  while (!done || reads == 0) {
    const base::Json list = year(2026);
    std::set<std::string> kinds;
    if (!list.is_null()) {
      for (const auto& r : list) kinds.insert(r["absence_type"]);
    }
    // A torn run would show as no records, a number other than three, or two kinds at once. The
    // list is kept so that a failure prints what was read.
    if (list.is_null() || list.size() != 3 || kinds.size() != 1) torn.push_back(list.dump());
    ++reads;
  }
  // The writer uses this test's locals by reference, so it must have ended before they go out of
  // scope.
  writer.join();
  EXPECT_THAT(torn, IsEmpty());
}

}  // namespace
}  // namespace kestrowan::records
