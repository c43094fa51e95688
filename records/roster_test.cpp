/*
 * Checks what Roster stores, logs and queues for the server when students are listed, added,
 * edited, deleted or cleared by class. A write that is refused leaves no trace in store, log or
 * queue, while a queue that fails leaves the local change and its log entry standing. Ids starting
 * with "local_" are placeholders the server does not know: their edits and deletions change or
 * take back the waiting add instead of being sent by id. The last tests cover a store that opens
 * late, fails to open or was never there.
 */
#include "records/roster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/op_error.h"
#include "records/records_test_support.h"
#include "records/student.h"

namespace kestrowan::records {
namespace {

using test_support::ActivityEntry;
using test_support::QueuedWrite;

class RosterTest : public test_support::RecordsTest {
 protected:
  base::Json list(int grade, int class_num) { return base::Json::parse(roster_.GetLocalStudents(grade, class_num)); }
  // Keeps the order of the listing, because the tests compare the sorting as well as the members.
  std::vector<std::string> listedIds(int grade, int class_num) {
    std::vector<std::string> ids;
    for (const auto& s : list(grade, class_num)) ids.push_back(s["id"].get<std::string>());
    return ids;
  }

  Roster roster_{secure_, activity_log_, queue_};
};

// The ids are put in the exact reverse of roster order, so a listing sorted by id or left in order
// of insertion would fail the first case.
TEST_F(RosterTest, ListsByGradeAndClass) {
  EXPECT_EQ(roster_.GetLocalStudents(0, 0), "[]");
  putStudent("a", 3, 2, 2);
  putStudent("b", 3, 2, 1);
  putStudent("c", 3, 1, 5);
  putStudent("d", 1, 4, 1);
  putStudent("e", 0, 5, 1);

  struct Case {
    int grade;
    int class_num;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {0, 0, {"e", "d", "c", "b", "a"}},  // everyone by grade, class, number
      {3, 2, {"b", "a"}},                 // one class by number
      {3, 0, {"c", "b", "a"}},            // one grade by class, number
      {0, 5, {"e"}},                      // class given: grade 0 is looked for as it is
      {-1, 0, {}},                        // a grade below 1 is looked for with class 0
      {3, 9, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(listedIds(c.grade, c.class_num), c.ids) << c.grade << "/" << c.class_num;
}

// Compared as text, since parsing would hide the order of the keys. The second phone comes back
// without its blanks, and a missing code is listed as an empty string, not null.
TEST_F(RosterTest, ListsEveryFieldWithKeysInAlphabeticalOrder) {
  roster_.InsertLocalStudent(
      R"({"id":"s1","number":7,"name":"김하나","grade":3,"class_num":2,"gender":"여","parent_phone":"010-1234-5678",)"
      R"("parent_phone2":" 010-9999-0000 ","parent_consent_code":"123456","is_active":true})");
  putStudent("s2", 3, 2, 8, "이둘");  // as a sync leaves it: no consent code at all

  EXPECT_EQ(roster_.GetLocalStudents(3, 2),
            R"([{"class_num":2,"gender":"여","grade":3,"id":"s1","is_active":true,"name":"김하나","number":7,)"
            R"("parent_consent_code":"123456","parent_phone":"010-1234-5678","parent_phone2":"010-9999-0000"},)"
            R"({"class_num":2,"gender":"","grade":3,"id":"s2","is_active":true,"name":"이둘","number":8,)"
            R"("parent_consent_code":"","parent_phone":"","parent_phone2":""}])");
}

// The listing writes its text directly; it must read exactly as the JSON library writes it.
TEST_F(RosterTest, ListingTextMatchesTheLibrarysWritingForAnyName) {
  // Covers characters JSON must escape, control bytes, a byte that is not valid UTF-8, a sequence
  // cut short and a four-byte character. The third name needs its length, 10 bytes (3 + 1 + 6), or
  // the string would end at the zero byte.
  const std::string names[] = {"따옴표\"와 \\", "줄\n바꿈\t탭", std::string("널\0문자", 10), "\x01\x7f",
                               "깨진 \xff 바이트", "잘린 \xea\xb9", "😀 이모지"};
  base::Json expected = base::Json::array();
  int number = 1;
  for (const auto& name : names) {
    const std::string id = "s" + std::to_string(number);
    putStudent(id, 3, 2, number, name);
    Student s;
    s.id = id;
    s.number = number++;
    s.name = name;
    s.grade = 3;
    s.class_num = 2;
    s.is_active = true;
    expected.push_back(s);
  }
  // The expected text goes through the shared JSON writer, so broken bytes too must come out the
  // same on both sides.
  EXPECT_EQ(roster_.GetLocalStudents(3, 2), base::dumpJson(expected));
}

// The code is made during the insert and not known beforehand, so it is read back from the store
// and put into the expected request. Guardians, listing and server must all get the same one.
TEST_F(RosterTest, InsertWithoutCodeStoresAndQueuesOneSixDigitCode) {
  roster_.InsertLocalStudent(R"({"id":"local_1","number":3,"name":"박셋","grade":2,"class_num":1,"is_active":true})");

  const std::string code = consentCode("local_1");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(list(2, 1)[0]["parent_consent_code"], code);
  ASSERT_EQ(queue_.writes().size(), 1u);
  // The body carries no id: "local_1" is a name for this PC only, and the server gives its own.
  EXPECT_EQ(queue_.writes()[0],
            (QueuedWrite{"POST", "/api/core/users/add-student",
                         R"({"class_num":1,"gender":"","grade":2,"name":"박셋","number":3,"parent_consent_code":")" +
                             code + R"(","parent_phone":"","parent_phone2":""})"}));
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{{"student.create", "student", "local_1", "2학년 1반 3번 박셋"}}));
}

// The two sides differ on purpose: the store gets " 004711 " without its blanks, the queued body
// keeps them. A made code is the exception, as the queue then carries the new code and not the
// blanks.
TEST_F(RosterTest, InsertStoresTrimmedValuesAndQueuesThemAsReceived) {
  roster_.InsertLocalStudent(
      R"({"id":"s1","number":1.9,"name":"a","grade":3,"class_num":2,"parent_phone":" 010 ","parent_consent_code":" 004711 "})");
  roster_.InsertLocalStudent(R"({"id":"s2","number":2,"name":"b","grade":3,"class_num":2,"parent_consent_code":"   "})");

  EXPECT_EQ(consentCode("s1"), "004711");
  const auto first = base::Json::parse(queue_.writes()[0].body);
  EXPECT_EQ(first["parent_consent_code"], " 004711 ");
  EXPECT_EQ(first["parent_phone"], " 010 ");
  EXPECT_EQ(first["number"], 1);  // a fraction is cut toward zero
  // A code of blanks would leave the guardians without a code: one is made.
  EXPECT_EQ(consentCode("s2").size(), 6u);
  EXPECT_EQ(base::Json::parse(queue_.writes()[1].body)["parent_consent_code"], consentCode("s2"));
}

// The cases fail at different points: 1e300 is a JSON number but does not fit an int, and "dup"
// passes the field checks and is refused by the store's unique id. Even that late, nothing may
// have been logged or queued.
TEST_F(RosterTest, RefusedInsertsStoreLogAndQueueNothing) {
  putStudent("dup", 1, 1, 1);
  const struct {
    const char* json;
    const char* error_part;
  } cases[] = {
      {R"({"id":"x","number":"3","grade":3,"class_num":2})", "\"number\" must be a JSON number"},
      {R"({"id":"x","number":3,"class_num":2})", "\"grade\" must be a JSON number"},
      {R"({"id":"x","number":3,"grade":3,"class_num":true})", "\"class_num\" must be a JSON number"},
      {R"({"id":"x","number":3,"grade":3,"class_num":1e300})", "\"class_num\" must be a JSON number"},
      {R"([{"id":"x"}])", "expected a JSON object"},
      {R"({"id":"x","number":3,)", "parse error"},
      {R"({"id":"dup","number":3,"grade":3,"class_num":2})", "UNIQUE"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(errorOf([&] { roster_.InsertLocalStudent(c.json); }).find(c.error_part), std::string::npos) << c.json;
  }
  EXPECT_EQ(seats(), (std::vector<std::string>{"dup:1-1-1"}));
  EXPECT_TRUE(activity().empty());
  EXPECT_TRUE(queue_.writes().empty());
}

// A parser's message can quote the text near the fault, and the stray x stands right after a phone
// number. The number must not reach the error text.
TEST_F(RosterTest, ParserErrorsDoNotEchoTheInput) {
  const std::string error = errorOf([&] { roster_.InsertLocalStudent(R"({"parent_phone":"010-1234-5678" x})"); });
  EXPECT_NE(error.find("parse error"), std::string::npos);
  EXPECT_EQ(error.find("5678"), std::string::npos) << error;
}

// The update sets a phone and a code that both contain "5555", so one search serves both columns.
// It also empties the second phone that the insert had filled.
TEST_F(RosterTest, PhoneColumnsHoldCiphertext) {
  roster_.InsertLocalStudent(
      R"({"id":"s1","number":1,"name":"a","grade":3,"class_num":2,"parent_phone":"010-1111-2222","parent_phone2":"010-3333-4444","parent_consent_code":"555555"})");
  roster_.UpdateLocalStudent(
      R"({"id":"s1","number":1,"name":"a","parent_phone":"010-5555-6666","parent_phone2":"","parent_consent_code":"555555"})");

  for (const char* column : {"parent_phone", "parent_consent_code"}) {
    const std::string stored = rawColumn("s1", column).value_or("");
    EXPECT_FALSE(stored.empty()) << column;
    EXPECT_EQ(stored.find("5555"), std::string::npos) << column;
  }
  EXPECT_EQ(rawColumn("s1", "parent_phone2"), "");  // empty stays empty, not encrypted
  EXPECT_EQ(list(3, 2)[0]["parent_phone"], "010-5555-6666");
}

// putStudent queues no add, so the edit of local_p finds nothing waiting to change and stays
// local. The grade and class in both edits are ignored: the seats keep 3-2 and the queued body has
// neither field.
TEST_F(RosterTest, UpdatesQueueOnlyForServerStudentsAndNeverMoveThem) {
  putStudent("local_p", 3, 2, 1, "가", "111111");
  putStudent("srv-1", 3, 2, 2, "나", "222222");

  roster_.UpdateLocalStudent(R"({"id":"local_p","number":5,"name":"가가","grade":9,"class_num":9})");
  roster_.UpdateLocalStudent(
      R"({"id":"srv-1","number":6,"name":"나나","gender":"남","grade":1,"class_num":1,"parent_consent_code":"222222"})");

  EXPECT_EQ(seats(), (std::vector<std::string>{"local_p:3-2-5", "srv-1:3-2-6"}));
  EXPECT_EQ(consentCode("local_p"), "");  // an edit without a code stores none
  EXPECT_EQ(consentCode("srv-1"), "222222");
  EXPECT_EQ(queue_.writes(),
            (std::vector<QueuedWrite>{{"PUT", "/api/core/users/srv-1",
                                       R"({"gender":"남","name":"나나","number":6,"parent_consent_code":"222222",)"
                                       R"("parent_phone":"","parent_phone2":""})"}}));
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{{"student.update", "student", "local_p", "5번 가가"},
                                                    {"student.update", "student", "srv-1", "6번 나나"}}));
  EXPECT_NE(errorOf([&] { roster_.UpdateLocalStudent(R"({"id":"srv-1","number":"6"})"); }), "");
  EXPECT_EQ(seats()[1], "srv-1:3-2-6");
}

// A student added offline is known to the server only through its queued add: an edit made
// while that add waits must travel in it, else the server and every later sync get the old fields.
TEST_F(RosterTest, EditOfAPlaceholderWhoseAddWaitsTravelsInTheAdd) {
  roster_.InsertLocalStudent(
      R"({"id":"local_1","number":1,"name":"가","grade":3,"class_num":2,"parent_phone":" 010-1 ","parent_consent_code":"111111"})");
  roster_.InsertLocalStudent(R"({"id":"local_2","number":2,"name":"나","grade":3,"class_num":2,"parent_consent_code":"222222"})");
  roster_.UpdateLocalStudent(
      R"({"id":"local_2","number":7,"name":"나나","gender":"여","parent_phone":"010-7","parent_consent_code":"222222","grade":1,"class_num":1})");
  // An edit replaces all editable fields. It names no gender or phone, so the "여" and "010-7" of
  // the edit before are gone from the add, while grade 3 and class 2 stay.
  roster_.UpdateLocalStudent(R"({"id":"local_2","number":8,"name":"나나나","parent_consent_code":"333333"})");

  const auto waiting = queue_.waiting();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].body,
            R"({"class_num":2,"gender":"","grade":3,"name":"가","number":1,"parent_consent_code":"111111",)"
            R"("parent_phone":" 010-1 ","parent_phone2":""})");
  // Two edits in a row: the second finds the add by the fields the first left; the seat stays.
  EXPECT_EQ(waiting[1].body,
            R"({"class_num":2,"gender":"","grade":3,"name":"나나나","number":8,"parent_consent_code":"333333",)"
            R"("parent_phone":"","parent_phone2":""})");

  // Once the add has gone out there is nothing left to change, and nothing new is queued.
  queue_.replayAll();
  roster_.UpdateLocalStudent(R"({"id":"local_1","number":9,"name":"가가"})");
  EXPECT_TRUE(queue_.waiting().empty());
  // writes() also counts what was already sent, here the two adds; waiting() holds only what is
  // still to go.
  EXPECT_EQ(queue_.writes().size(), 2u);
  // Second in the list because local_1 now has number 9 and local_2 number 8.
  EXPECT_EQ(list(3, 2)[1]["name"], "가가");
}

// Deleting a student added offline before its add went out: the add must not go out, else the
// server creates the student and the next sync brings back what the teacher deleted.
TEST_F(RosterTest, DeletingAPlaceholderWhoseAddWaitsTakesTheAddBack) {
  roster_.InsertLocalStudent(R"({"id":"local_1","number":1,"name":"가","grade":3,"class_num":2})");
  roster_.InsertLocalStudent(R"({"id":"local_2","number":2,"name":"나","grade":3,"class_num":2})");
  // Another seat with the same name keeps its add.
  roster_.InsertLocalStudent(R"({"id":"local_3","number":3,"name":"가","grade":3,"class_num":2})");
  // Three adds wait before this call. The one of local_1 is taken back and a delete for srv-9 is
  // queued, which makes three again, with the delete last.
  roster_.DeleteLocalStudentBatch({"local_1", "srv-9"});

  const auto waiting = queue_.waiting();
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_NE(waiting[0].body.find(R"("name":"나","number":2)"), std::string::npos) << waiting[0].body;
  EXPECT_NE(waiting[1].body.find(R"("name":"가","number":3)"), std::string::npos) << waiting[1].body;
  EXPECT_EQ(waiting[2], (QueuedWrite{"POST", "/api/core/users/delete-students-batch", R"({"ids":["srv-9"]})"}));

  // Once the adds have gone out there is nothing to take back.
  queue_.replayAll();
  // The add of local_2 was sent, and its server id is not known here, so the deletion stays local
  // and queues nothing.
  roster_.DeleteLocalStudentBatch({"local_2"});
  EXPECT_TRUE(queue_.waiting().empty());
  EXPECT_EQ(seats(), (std::vector<std::string>{"local_3:3-2-3"}));
}

// The id becomes one part of the request path, so slashes, question marks and hashes are
// percent-encoded and a blank becomes %20. Encoding leaves dots as they are, so ".." would still
// be a step up, and an empty id would name no student; both queue nothing.
TEST_F(RosterTest, UpdatePathsCannotLeaveTheStudentsSegment) {
  const struct {
    const char* id;
    std::optional<std::string> path;
  } cases[] = {
      {"../../auth/register", "/api/core/users/..%2F..%2Fauth%2Fregister"},
      {"a?b=c#d", "/api/core/users/a%3Fb%3Dc%23d"},
      {"김 1", "/api/core/users/%EA%B9%80%201"},
      {"..", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    queue_.clear();
    roster_.UpdateLocalStudent(std::string(R"({"id":)") + base::Json(c.id).dump() + R"(,"number":1})");
    const auto writes = queue_.writes();
    if (c.path) {
      ASSERT_EQ(writes.size(), 1u) << c.id;
      EXPECT_EQ(writes[0].path, *c.path);
    } else {
      EXPECT_TRUE(writes.empty()) << c.id;
    }
  }
}

TEST_F(RosterTest, DeletesQueueOnlyServerIdsAndClearTheirRecords) {
  for (const char* id : {"local_a", "local_b", "s1", "s2", "s3"}) putStudent(id, 3, 2, 1);
  store().with([](core::Connection& c) {
    for (const char* id : {"local_a", "s1", "s3"}) {
      c.exec("INSERT INTO local_counseling (id, student_id, date, type, content) VALUES (?, ?, 'd', 't', 'c')",
             std::string("c-") + id, id);
      c.exec("INSERT INTO local_opinion_histories (id, student_id, content) VALUES (?, ?, 'c')",
             std::string("h-") + id, id);
    }
  });

  roster_.DeleteLocalStudentBatch({"local_a", "local_b"});
  EXPECT_TRUE(queue_.writes().empty());
  // The queued ids keep the order of the call. local_x is left out as a placeholder, while
  // "missing" is sent although no such student is stored. The log counts the ids asked for, 4, not
  // the two rows deleted.
  roster_.DeleteLocalStudentBatch({"s3", "local_x", "s1", "missing"});
  roster_.DeleteLocalStudentBatch({});

  EXPECT_EQ(seats(), (std::vector<std::string>{"s2:3-2-1"}));
  EXPECT_EQ(rows("local_counseling"), 0);
  EXPECT_EQ(rows("local_opinion_histories"), 3);  // histories stay
  EXPECT_EQ(queue_.writes(), (std::vector<QueuedWrite>{{"POST", "/api/core/users/delete-students-batch",
                                                        R"({"ids":["s3","s1","missing"]})"}}));
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{{"student.delete", "student", "", "2명 삭제"},
                                                    {"student.delete", "student", "", "4명 삭제"}}));
}

// The request is queued even for class 5-5, which has no local students. Unlike a batch deletion,
// clearing a class writes no activity entry.
TEST_F(RosterTest, ClearingAClassRemovesItsPlaceholdersAndAlwaysQueues) {
  putStudent("local_a", 3, 2, 1);
  putStudent("s1", 3, 2, 2);
  putStudent("s2", 3, 1, 1);
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_opinions (id, student_id, content) VALUES ('o1', 'local_a', 'x')");
  });

  roster_.ClearLocalClass(3, 2);
  roster_.ClearLocalClass(5, 5);

  EXPECT_EQ(seats(), (std::vector<std::string>{"s2:3-1-1"}));
  EXPECT_EQ(rows("local_opinions"), 0);
  EXPECT_EQ(queue_.writes(),
            (std::vector<QueuedWrite>{{"DELETE", "/api/core/users/students-by-class?grade=3&class_num=2", ""},
                                      {"DELETE", "/api/core/users/students-by-class?grade=5&class_num=5", ""}}));
  EXPECT_TRUE(activity().empty());
  EXPECT_EQ(roster_.CountLocalStudents(), 1);
}

// The calls are not wrapped, so an exception from the failing queue that got through would end the
// test. Both changes must be stored and logged all the same.
TEST_F(RosterTest, AFailingQueueLeavesTheLocalChange) {
  queue_.setFailing(true);
  roster_.InsertLocalStudent(R"({"id":"s1","number":1,"name":"a","grade":3,"class_num":2})");
  roster_.DeleteLocalStudentBatch({"s1"});
  EXPECT_EQ(activity().size(), 2u);
  EXPECT_EQ(roster_.CountLocalStudents(), 0);
}

// In the first moments after start the store may not be open yet: the roster is waited for,
// not answered as empty; once start-up's store step has failed, the neutral answers come at once.
TEST_F(RosterTest, CallsBeforeTheStoreStepWaitForIt) {
  putStudent("s1", 3, 2, 1);
  putStudent("s2", 3, 2, 2);
  core::SecureStore starting;
  // Arming the latch is what makes calls wait. A store whose latch was never armed answers at
  // once, as the last test shows.
  starting.startLatch().arm();
  Roster roster(starting, activity_log_, queue_);
  // Both calls need real threads, because they block until the latch opens further down. A
  // deferred task would not start before get().
  auto count = std::async(std::launch::async, [&] { return roster.CountLocalStudents(); });
  auto listed = std::async(std::launch::async, [&] { return base::Json::parse(roster.GetLocalStudents(3, 2)).size(); });
  // EXPECT and not ASSERT: leaving the test here would destroy the futures, and their destructors
  // wait for calls that are still held at the closed latch.
  EXPECT_EQ(count.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Key and store are published before the latch opens, because a waiting call goes on to use them
  // as soon as it is released.
  starting.publishCrypto(secure_.crypto());
  starting.publishStore(secure_.store());
  starting.startLatch().open();
  EXPECT_EQ(count.get(), 2);
  EXPECT_EQ(listed.get(), 2u);

  // The latch opens with no store published, as after a failed start: the count must be 0 at once
  // instead of waiting on.
  core::SecureStore failed;
  failed.startLatch().arm();
  failed.startLatch().open();
  EXPECT_EQ(Roster(failed, activity_log_, queue_).CountLocalStudents(), 0);
}

// "not json" gives the store error and not a parse error, so the store is checked first. Reads
// give neutral answers, insert and update report the failure, and delete and clear return quietly
// without queuing a request.
TEST_F(RosterTest, WithoutStore) {
  core::SecureStore closed;
  Roster roster(closed, activity_log_, queue_);
  EXPECT_EQ(roster.GetLocalStudents(0, 0), "[]");
  EXPECT_EQ(roster.CountLocalStudents(), 0);
  EXPECT_EQ(errorOf([&] { roster.InsertLocalStudent("{}"); }), "local DB uninitialized");
  EXPECT_EQ(errorOf([&] { roster.UpdateLocalStudent("not json"); }), "local DB uninitialized");
  EXPECT_EQ(errorOf([&] { roster.DeleteLocalStudentBatch({"s1"}); }), "");
  EXPECT_EQ(errorOf([&] { roster.ClearLocalClass(3, 2); }), "");
  EXPECT_TRUE(queue_.writes().empty());
}

}  // namespace
}  // namespace kestrowan::records
