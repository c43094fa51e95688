/*
 * Checks how a fetched class list changes the local roster, by a sync that replaces one class and
 * by a merge that adds and updates. Students put straight into the store queue nothing, while an
 * insert through Roster leaves an add waiting, and the queue has to be replayed before a list can
 * take effect. The first fixture holds the shared queue and counts the backup copies; the second
 * adds records and remarks, to follow them from a placeholder to the server's student. Results are
 * read back as short strings, one a row, and compared as whole lists.
 */
#include "records/roster_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "records/records_test_support.h"
#include "records/roster.h"

namespace kestrowan::records {
namespace {

using core::test_support::returnedError;

// Members are destroyed in reverse order, so sync_ goes before the counter, the clock and the
// backup, and a copy still running at the end of a test finds its counter in place. roster_ and
// sync_ share queue_, which is how an insert through one makes the other refuse.
class RosterSyncTest : public test_support::RecordsTest {
 protected:
  // Gives the error's text, or an empty string when the sync went through. An exception of a type
  // other than OpError leaves the helper and fails the test.
  std::string syncError(int grade, int class_num, const std::string& list) {
    try {
      sync_.SyncLocalStudentsConfig(grade, class_num, list);
    } catch (const core::OpError& e) {
      return e.what();
    }
    return "";
  }
  // Copies run on threads of their own, so without the wait one just started could be missed. The
  // count covers the whole test so far.
  int copiesTaken() {
    sync_.waitForBackupCopies();
    return copies_.load();
  }

  std::atomic<int> copies_{0};
  // One second further at every reading, so that no two batches share an id.
  std::chrono::system_clock::time_point clock_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
  RosterBackup backup_{secure_, [this] { return clock_ += std::chrono::seconds(1); }};
  RosterSync sync_{secure_, backup_, queue_, [this] { ++copies_; }};
  Roster roster_{secure_, activity_log_, queue_};
};

TEST_F(RosterSyncTest, RefusedWhileRosterWritesWaitAndTheMergeDoesNothing) {
  // Goes through Roster and not putStudent, because the insert has to leave its add in the queue.
  // That add is the 1 in "(1건)" below.
  roster_.InsertLocalStudent(R"({"id":"local_1","number":1,"name":"가","grade":3,"class_num":2})");
  const auto before = seats();
  const std::string list = R"([{"id":"srv1","number":1,"name":"가","grade":3,"class_num":2}])";

  const std::string error = syncError(3, 2, list);
  EXPECT_NE(error.find(kSyncWaitingMark), std::string::npos);
  EXPECT_NE(error.find("(1건)"), std::string::npos) << error;
  EXPECT_NO_THROW(sync_.MergeLocalStudentsConfig(3, 2, list));
  EXPECT_EQ(seats(), before);
  EXPECT_EQ(rows("local_students_backup"), 0);
  EXPECT_EQ(copiesTaken(), 0);

  // Sending the add empties the queue and the same list goes through. srv1 has the number and name
  // of local_1, so one student is left at the seat, not two.
  queue_.replayAll();
  EXPECT_EQ(syncError(3, 2, list), "");
  EXPECT_EQ(seats(), (std::vector<std::string>{"srv1:3-2-1"}));
}

// An unlisted student is treated by id: a local_ placeholder may be unknown to the server and
// stays, while another id missing from the list is removed from the class.
TEST_F(RosterSyncTest, SyncReplacesTheClassAndKeepsUnlistedPlaceholdersAndConsentCodes) {
  putStudent("srv1", 3, 2, 1, "가", "111111");
  putStudent("srv2", 3, 2, 2, "나", "222222");  // gone from the server's list
  putStudent("local_a", 3, 2, 3, "다", "333333");  // its seat is listed: gives way
  putStudent("local_b", 3, 2, 9, "라", "999999");  // its seat is not listed: stays
  putStudent("other", 4, 1, 1, "마");

  // The list also holds loose forms: "1번" is stored as number 1, a missing number as 0, and the
  // nested "extra" does not make its entry fail.
  ASSERT_EQ(syncError(3, 2,
                      R"([{"id":"srv1","number":"1번","name":"가가","grade":3,"class_num":2,"parent_phone":"010-1","is_active":true},)"
                      R"({"id":"srv3","number":3,"name":"다","grade":3,"class_num":2},)"
                      R"({"id":"srv4","name":"번호없음","grade":3,"class_num":2,"extra":{"x":1}}])"),
            "");

  EXPECT_EQ(seats(), (std::vector<std::string>{"local_b:3-2-9", "other:4-1-1", "srv1:3-2-1", "srv3:3-2-3",
                                               "srv4:3-2-0"}));
  EXPECT_EQ(consentCode("srv1"), "111111");  // same id: the guardians' code stays
  EXPECT_EQ(consentCode("local_b"), "999999");
  EXPECT_EQ(consentCode("srv3"), "333333");  // the guardians were given the placeholder's code
  EXPECT_EQ(rawColumn("srv4", "parent_consent_code"), std::nullopt);
  EXPECT_EQ(crypto().decryptLocalPhone(*rawColumn("srv1", "parent_phone")), "010-1");
  EXPECT_NE(rawColumn("srv1", "parent_phone"), "010-1");
  EXPECT_EQ(copiesTaken(), 1);
  EXPECT_TRUE(queue_.writes().empty());  // never sends or queues
  EXPECT_TRUE(activity().empty());

  // The class was backed up first, codes included.
  const auto batches = backup_.GetLocalStudentBackupBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].reason, "sync_overwrite");
  // The class as it stood before the sync: srv1, srv2, local_a and local_b. The student of 4-1 is
  // not counted.
  EXPECT_EQ(batches[0].student_count, 4);
  EXPECT_EQ(batches[0].classes, "3-2");
}

// The list carries no code, so each round has to take it over from the stored row. The leading
// zero would be lost if the code were handled as a number on the way.
TEST_F(RosterSyncTest, ConsentCodesSurviveRepeatedSyncs) {
  putStudent("srv1", 3, 2, 1, "가", "012345");
  const std::string list = R"([{"id":"srv1","number":1,"name":"가","grade":3,"class_num":2}])";
  for (int i = 0; i < 4; ++i) ASSERT_EQ(syncError(3, 2, list), "");
  EXPECT_EQ(consentCode("srv1"), "012345");
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches().size(), 4u);  // one batch per sync, none removed
}

// An empty list is a success that changes nothing, even for a class with students. No batch is
// stored and no copy started, since nothing is overwritten.
TEST_F(RosterSyncTest, EmptyListsNeverEmptyAClass) {
  putStudent("srv1", 3, 2, 1);
  EXPECT_EQ(syncError(3, 2, "[]"), "");
  EXPECT_EQ(seats(), (std::vector<std::string>{"srv1:3-2-1"}));
  EXPECT_EQ(rows("local_students_backup"), 0);
  EXPECT_EQ(copiesTaken(), 0);

  EXPECT_EQ(syncError(5, 5, "[]"), "");  // an empty class: nothing to change
  EXPECT_EQ(seats().size(), 1u);
  EXPECT_EQ(rows("local_students_backup"), 0);
}

// srv1 is in none of these lists, and the first one puts a usable entry before the failing one, so
// a half-done sync would show in seats().
TEST_F(RosterSyncTest, FailuresRollBackTheWholeSync) {
  putStudent("srv1", 3, 2, 1);
  putStudent("local_a", 3, 2, 2);
  putStudent("elsewhere", 4, 1, 1);
  const auto before = seats();

  // An id stored under another class, an id twice, a list that is no array of objects.
  EXPECT_NE(syncError(3, 2, R"([{"id":"srv9","number":2,"grade":3,"class_num":2},{"id":"elsewhere","number":1,"grade":3,"class_num":2}])"), "");
  EXPECT_NE(syncError(3, 2, R"([{"id":"x","number":5,"grade":3,"class_num":2},{"id":"x","number":6,"grade":3,"class_num":2}])"), "");
  EXPECT_NE(syncError(3, 2, R"({"id":"x"})"), "");
  EXPECT_NE(syncError(3, 2, R"([1,2])"), "");

  EXPECT_EQ(seats(), before);
  EXPECT_EQ(copiesTaken(), 0);
  // Four calls failed but two batches exist: a list that is not an array of objects is refused
  // before the class is backed up.
  EXPECT_EQ(backup_.GetLocalStudentBackupBatches().size(), 2u);  // the batches of the two failed syncs stay
}

// Grade and class are passed as 0 because the merge goes by the fields of each entry. So it can
// carry "moved" from 4-1-1 to 3-2-4, where a sync of 3-2 fails on an id stored under another
// class.
TEST_F(RosterSyncTest, MergeAddsAndUpdatesWithoutDeleting) {
  putStudent("srv1", 3, 2, 1, "가", "111111");
  putStudent("srv2", 3, 2, 2, "나");  // missing from the list: stays
  putStudent("local_a", 3, 2, 3, "다");  // listed seat: gives way
  putStudent("local_b", 3, 2, 0, "라");  // no seat: stays
  putStudent("moved", 4, 1, 1, "마");

  sync_.MergeLocalStudentsConfig(0, 0,
                                 R"([{"id":"srv1","number":5,"name":"가가","grade":3,"class_num":2,"parent_phone":"010"},)"
                                 R"({"id":"srv3","number":3,"name":"다","grade":3,"class_num":2},)"
                                 R"({"id":"moved","number":4,"name":"마","grade":3,"class_num":2},)"
                                 R"({"id":"srv5","number":0,"name":"영","grade":3,"class_num":2}])");

  // srv1 goes from number 1 to 5 in its own row and srv3 replaces local_a at number 3. Number 0 is
  // no seat, so local_b and srv5 both stay on it.
  EXPECT_EQ(seats(), (std::vector<std::string>{"local_b:3-2-0", "moved:3-2-4", "srv1:3-2-5", "srv2:3-2-2",
                                               "srv3:3-2-3", "srv5:3-2-0"}));
  EXPECT_EQ(consentCode("srv1"), "111111");
  EXPECT_EQ(crypto().decryptLocalPhone(*rawColumn("srv1", "parent_phone")), "010");
  EXPECT_EQ(copiesTaken(), 1);
  EXPECT_EQ(rows("local_students_backup"), 0);
  EXPECT_TRUE(queue_.writes().empty());

  sync_.MergeLocalStudentsConfig(0, 0, "[]");
  EXPECT_EQ(copiesTaken(), 1);
  EXPECT_ANY_THROW(sync_.MergeLocalStudentsConfig(0, 0, "nope"));
}

// What this PC wrote for a student added while the server was away, and what the server's id
// already held; a row is "table|id|student|text|written at".
class PlaceholderRecordsTest : public RosterSyncTest {
 protected:
  // Writes one row into each of five tables. The tag is the row's text and the end of its id, so
  // different tags keep two calls apart. The date is fixed, which makes two attendance rows clash
  // once they belong to one student. The time goes only to attendance and opinions, where one row
  // has to win.
  void putRecords(const std::string& student, const std::string& tag, const std::string& at) {
    store().with([&](core::Connection& c) {
      c.exec("INSERT INTO local_attendance (id, student_id, date, absence_type, created_at) VALUES (?, ?, '2026-03-02', ?, ?)",
             "att-" + tag, student, tag, at);
      c.exec("INSERT INTO local_counseling (id, student_id, date, type, content) VALUES (?, ?, '2026-03-02', '학업', ?)",
             "cou-" + tag, student, tag);
      c.exec("INSERT INTO local_opinions (id, student_id, content, created_at) VALUES (?, ?, ?, ?)", "op-" + tag,
             student, tag, at);
      c.exec("INSERT INTO local_opinion_histories (id, student_id, content) VALUES (?, ?, ?)", "his-" + tag, student,
             tag);
      c.exec("INSERT INTO local_curriculum (id, student_id, subject, evaluation_type, score, feedback) "
             "VALUES (?, ?, '국어', '수행', 90, ?)",
             "cur-" + tag, student, tag);
    });
  }
  // Remarks are one JSON object for a class and subject, with student ids as keys, so handing a
  // remark over means changing its key.
  void putRemarks(const std::string& json) {
    store().with([&](core::Connection& c) {
      c.exec("INSERT INTO local_subject_results (id, grade, class_num, subject, results_json) VALUES "
             "('subj_res_3_2_국어', 3, 2, '국어', ?)",
             json);
    });
  }
  std::string remarks() {
    return store().with([](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT results_json FROM local_subject_results");
      return stmt.step() ? stmt.text(0) : std::string();
    });
  }
  // "table:text>student" of every row of the five tables, sorted.
  std::vector<std::string> owners() {
    std::vector<std::string> out;
    store().with([&](core::Connection& c) {
      const std::pair<const char*, const char*> tables[] = {
          {"local_attendance", "absence_type"}, {"local_counseling", "content"}, {"local_opinions", "content"},
          {"local_opinion_histories", "content"}, {"local_curriculum", "feedback"}};
      for (const auto& [table, text] : tables) {
        // SQL cannot bind table or column names, so they come from the fixed list above. Cutting
        // six characters drops "local_", which gives "attendance:here>s-500".
        core::Statement stmt = c.prepare(std::string("SELECT id, student_id, ") + text + " FROM " + table);
        while (stmt.step()) out.push_back(std::string(table).substr(6) + ":" + stmt.text(2) + ">" + stmt.text(1));
      }
    });
    std::sort(out.begin(), out.end());
    return out;
  }
  // Lets a loop run several cases on one store. The queue and the backup batches are left alone; a
  // test that needs an empty queue clears it itself.
  void clearAll() {
    store().with([](core::Connection& c) {
      for (const char* t : {"local_students", "local_attendance", "local_counseling", "local_opinions",
                            "local_opinion_histories", "local_curriculum", "local_subject_results"}) {
        c.exec(std::string("DELETE FROM ") + t);
      }
    });
  }
  // A failed ASSERT_EQ leaves only this helper, and the caller goes on to its own checks. A failed
  // merge throws and ends the test.
  void syncBy(bool merge, const std::string& list) {
    if (merge) {
      sync_.MergeLocalStudentsConfig(3, 2, list);
    } else {
      ASSERT_EQ(syncError(3, 2, list), "");
    }
  }
  static constexpr char kListed[] = R"([{"id":"s-500","number":5,"name":"오다섯","grade":3,"class_num":2}])";
};

// The stored name has blanks around it and the listed one has none, yet they must match. The
// remark of s-1, in the same object, must come through unchanged.
TEST_F(PlaceholderRecordsTest, TheServersIdTakesThePlaceholdersRecords) {
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "sync");
    clearAll();
    putStudent("local_5", 3, 2, 5, " 오다섯 ");
    putRecords("local_5", "here", "2026-03-05 09:00:00");
    putRemarks(R"({"local_5":"꼼꼼함.","s-1":"성실함."})");
    syncBy(merge, kListed);

    EXPECT_EQ(seats(), (std::vector<std::string>{"s-500:3-2-5"}));
    EXPECT_EQ(owners(), (std::vector<std::string>{"attendance:here>s-500", "counseling:here>s-500",
                                                  "curriculum:here>s-500", "opinion_histories:here>s-500",
                                                  "opinions:here>s-500"}));
    EXPECT_EQ(remarks(), R"({"s-1":"성실함.","s-500":"꼼꼼함."})");
  }
}

// Ten rows go in and nine come out. Attendance keeps one row for a student and day, so the earlier
// is dropped; opinions keep one for a student, so the earlier moves to the histories, which then
// hold three. Counseling and curriculum keep the rows of both sides.
TEST_F(PlaceholderRecordsTest, OfOnceAStudentRowsTheLaterWrittenStaysAndAnOpinionIsArchived) {
  // The server's id already holds a day and an opinion: written before, then after this PC's.
  for (const char* server_at : {"2026-03-01 09:00:00", "2026-03-09 09:00:00"}) {
    SCOPED_TRACE(server_at);
    clearAll();
    putStudent("local_5", 3, 2, 5, "오다섯");
    putRecords("local_5", "here", "2026-03-05 09:00:00");
    putRecords("s-500", "server", server_at);
    putRemarks(R"({"local_5":"꼼꼼함.","s-500":"성실함."})");
    syncBy(false, kListed);

    // Dates of fixed width sort as text: "2026-03-01 09:00:00" comes before "2026-03-05" and
    // "2026-03-09 09:00:00" after it.
    const bool here_later = std::string(server_at) < "2026-03-05";
    const std::string kept = here_later ? "here" : "server";
    const std::string displaced = here_later ? "server" : "here";
    std::vector<std::string> expected = {
        "attendance:" + kept + ">s-500",   "counseling:here>s-500",        "counseling:server>s-500",
        "opinions:" + kept + ">s-500",     "opinion_histories:" + displaced + ">s-500",
        "opinion_histories:here>s-500",    "opinion_histories:server>s-500", "curriculum:here>s-500",
        "curriculum:server>s-500"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(owners(), expected);
    // A remark already under the server's id stays; the other is kept under its old key.
    EXPECT_EQ(remarks(), R"({"local_5":"꼼꼼함.","s-500":"성실함."})");
  }
}

// A student added offline whose add went out before the teacher edited it: the server holds the
// add's fields, this PC the edited ones. The server's student takes the placeholder over by what
// was sent, keeps the records and the guardians' code, and the edit becomes an update of its id.
TEST_F(PlaceholderRecordsTest, AnAddSentBeforeAnEditIsTakenOverByTheFieldsSent) {
  struct Case {
    const char* what;
    std::vector<const char*> edits;  // after the add went out
    const char* seat;
    const char* put;  // the update queued for the server, "" for none
  };
  // The edits repeat the code of the add, since an edit without one would clear it and the code
  // check below would fail.
  constexpr char kRenamed[] = R"({"id":"local_5","number":5,"name":"오다선","parent_consent_code":"548997"})";
  constexpr char kRenumbered[] = R"({"id":"local_5","number":6,"name":"오다섯","parent_consent_code":"548997"})";
  constexpr char kAsSent[] = R"({"id":"local_5","number":5,"name":"오다섯","parent_consent_code":"548997"})";
  // The server lists number 5 and the old name in the first round, so seat 3-2-6 can come only
  // from the local edit. Edited back, the placeholder equals what was sent and no update is due.
  const Case cases[] = {
      {"renamed", {kRenamed}, "s-500:3-2-5",
       R"({"gender":"","name":"오다선","number":5,"parent_consent_code":"548997","parent_phone":"","parent_phone2":""})"},
      {"renumbered", {kRenumbered}, "s-500:3-2-6",
       R"({"gender":"","name":"오다섯","number":6,"parent_consent_code":"548997","parent_phone":"","parent_phone2":""})"},
      {"renumbered, then renamed at its seat", {kRenumbered, kRenamed}, "s-500:3-2-5",
       R"({"gender":"","name":"오다선","number":5,"parent_consent_code":"548997","parent_phone":"","parent_phone2":""})"},
      {"unedited after sending", {}, "s-500:3-2-5", ""},
      {"edited and edited back", {kRenumbered, kAsSent}, "s-500:3-2-5", ""},
  };
  for (const bool merge : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(merge ? "merge, " : "sync, ") + c.what);
      clearAll();
      queue_.clear();
      roster_.InsertLocalStudent(
          R"({"id":"local_5","number":5,"name":"오다섯","grade":3,"class_num":2,"parent_consent_code":"548997"})");
      putRecords("local_5", "here", "2026-03-05 09:00:00");
      // Has to come before the edits: while the add waits, an edit is written into it and no
      // difference would be left to send. It also empties the queue, without which the sync
      // refuses.
      queue_.replayAll();  // the add went out: the server made s-500
      for (const char* edit : c.edits) roster_.UpdateLocalStudent(edit);
      ASSERT_TRUE(queue_.waiting().empty()) << "an edit of a sent placeholder queues nothing by itself";
      syncBy(merge, kListed);

      EXPECT_EQ(seats(), (std::vector<std::string>{c.seat}));
      EXPECT_EQ(consentCode("s-500"), "548997");
      for (const std::string& row : owners()) EXPECT_NE(row.find(">s-500"), std::string::npos) << row;
      // The loop above would pass on an empty list; the count shows that no row was lost.
      EXPECT_EQ(owners().size(), 5u);
      const auto waiting = queue_.waiting();
      if (std::string(c.put).empty()) {
        EXPECT_TRUE(waiting.empty());
        continue;
      }
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting[0], (test_support::QueuedWrite{"PUT", "/api/core/users/s-500", c.put}));
      EXPECT_EQ(base::Json::parse(roster_.GetLocalStudents(3, 2))[0]["name"], base::Json::parse(c.put)["name"])
          << "the edit stays on screen";

      // The update went out; the server now lists what the teacher wrote, and one student stays.
      queue_.replayAll();
      const base::Json put = base::Json::parse(c.put);
      // The list as the server gives it after the update. s-500 is now found by its id, so this
      // round must neither add a student nor queue a second update.
      base::Json listed = base::Json::parse(kListed);
      listed[0]["name"] = put["name"];
      listed[0]["number"] = put["number"];
      syncBy(merge, listed.dump());
      EXPECT_EQ(seats(), (std::vector<std::string>{c.seat}));
      EXPECT_EQ(consentCode("s-500"), "548997");
      EXPECT_TRUE(queue_.waiting().empty());
    }
  }
}

// The server's student already has a code of its own (a guardian was given it there): it stays.
TEST_F(PlaceholderRecordsTest, AServerStudentsOwnCodeIsNotReplaced) {
  putStudent("s-500", 3, 2, 5, "오다섯", "111111");
  roster_.InsertLocalStudent(
      R"({"id":"local_5","number":5,"name":"오다섯","grade":3,"class_num":2,"parent_consent_code":"548997"})");
  // With the add still waiting the merge would return without a change, and both students would be
  // left at the seat.
  queue_.replayAll();
  syncBy(true, kListed);
  EXPECT_EQ(seats(), (std::vector<std::string>{"s-500:3-2-5"}));
  EXPECT_EQ(consentCode("s-500"), "111111");
}

// The number matches but the name does not, so s-600 is taken for another student. Both then stand
// at 3-2-5: the store allows two students on one seat.
TEST_F(PlaceholderRecordsTest, APlaceholderWhoseSeatGoesToAnotherNameKeepsItsRecords) {
  putStudent("local_5", 3, 2, 5, "오다섯");
  putRecords("local_5", "here", "2026-03-05 09:00:00");
  syncBy(false, R"([{"id":"s-600","number":5,"name":"육여섯","grade":3,"class_num":2}])");
  EXPECT_EQ(seats(), (std::vector<std::string>{"local_5:3-2-5", "s-600:3-2-5"}));
  for (const std::string& row : owners()) EXPECT_NE(row.find(">local_5"), std::string::npos) << row;
  EXPECT_EQ(owners().size(), 5u);
}

TEST_F(PlaceholderRecordsTest, AFailedMoveRollsBackTheWholeSync) {
  putStudent("srv1", 3, 2, 1, "가");
  putStudent("local_5", 3, 2, 5, "오다섯");
  putRecords("local_5", "here", "2026-03-05 09:00:00");
  store().with([](core::Connection& c) {
    c.exec("CREATE TRIGGER refuse BEFORE UPDATE ON local_curriculum BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  });
  const auto before_seats = seats();
  const auto before_rows = owners();
  // Both calls meet the same trigger on the same store, so the state at the end equals the start
  // only if each undid its own work. srv1, which the list leaves out, must be back too.
  EXPECT_NE(syncError(3, 2, kListed), "");
  EXPECT_ANY_THROW(sync_.MergeLocalStudentsConfig(3, 2, kListed));
  EXPECT_EQ(seats(), before_seats);
  EXPECT_EQ(owners(), before_rows);
}

// With an open store an empty list is a success, so the error here shows that the store is checked
// before the list is found to be empty.
TEST_F(RosterSyncTest, WithoutStore) {
  core::SecureStore closed;
  RosterBackup backup(closed);
  RosterSync sync(closed, backup, queue_, [] {});
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { sync.SyncLocalStudentsConfig(3, 2, "[]"); }, [&] { sync.MergeLocalStudentsConfig(3, 2, "[]"); }}) {
    EXPECT_EQ(returnedError(call), "로컬 DB가 초기화되지 않았습니다");
  }
}

}  // namespace
}  // namespace kestrowan::records
