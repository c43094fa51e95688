/*
 * Drives the record operations by name through a core::Binder, with their arguments as JSON text,
 * so that argument decoding, dispatch and the effects of an operation are tested together. The
 * fixture binds the operations to a RecordsServices over the test store, queue and activity log.
 * The tests then check the returned JSON and also what a call leaves behind, such as table rows,
 * queued server writes and activity entries. Within a test the calls build on each other, so their
 * order matters.
 */
#include "records/bindings.h"

#include <gtest/gtest.h>

#include "core/backup_copy.h"
#include "core/secure_paths.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

using test_support::ActivityEntry;
using test_support::QueuedWrite;

// Member order matters here. The services are built from the backup copy's neighbours and call
// into it, so backup_copy_ stands before services_, and binder_ comes last and is destroyed first.
// The constructor body runs once all of them exist, which is why the binding can happen there.
class RecordsBindingsTest : public test_support::RecordsTest {
 protected:
  RecordsBindingsTest() {
    std::filesystem::create_directories(*paths_.backup_dir);
    bindRecordsOperations(binder_, services_);
  }

  // The argument array of one call, built element by element (brace lists of one JSON value
  // would copy that value instead of wrapping it).
  template <typename... Args>
  static base::Json args(const Args&... values) {
    // The fold pushes the values from left to right, so their order is the operation's argument
    // order. A vector holding "local_2" becomes [["local_2"]], which is one argument that is
    // itself a list.
    base::Json array = base::Json::array();
    (array.push_back(base::Json(values)), ...);
    return array;
  }

  // Asserts nothing about the outcome, so a test can inspect a refusal and its error text. Use
  // ok() where the call has to succeed.
  bridge::CallOutcome call(const std::string& operation, const base::Json& args) {
    return binder_.invoke(operation, args.dump());
  }
  // A failed call is reported but does not stop the test. A result may arrive as finished JSON
  // text or as a value; the text is parsed here, so callers handle one form only.
  base::Json ok(const std::string& operation, const base::Json& args) {
    const auto outcome = call(operation, args);
    EXPECT_TRUE(outcome.ok) << operation << ": " << outcome.error;
    return outcome.result_text.empty() ? outcome.result : base::parseJsonOrThrow(outcome.result_text);
  }

  core::StorePaths paths_ = core::makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan");
  core::BackupCopy backup_copy_{secure_, paths_};
  // The callback captures the fixture and runs when the services ask for a backup copy, so it must
  // not be called after backup_copy_ is gone.
  RecordsServices services_{secure_, activity_log_, queue_, [this] { backup_copy_.ReplicateToBackup(); }};
  core::Binder binder_;
};

// Checks only that the names are registered; has() runs nothing.
TEST_F(RecordsBindingsTest, BindsEveryOperation) {
  for (const char* name :
       {"GetLocalStudents", "InsertLocalStudent", "UpdateLocalStudent", "DeleteLocalStudentBatch", "ClearLocalClass",
        "CountLocalStudents", "SyncLocalStudentsConfig", "MergeLocalStudentsConfig", "BackupAllLocalStudents",
        "GetLocalStudentBackupBatches", "RestoreLocalStudentsBackup", "DeleteLocalStudentsBackup",
        "InsertDerezorClass", "GetDerezorClasses", "DeleteDerezorClass", "GetCurriculumEvaluations",
        "SaveCurriculumEvaluation", "DeleteCurriculumEvaluation", "GetCurriculumStandards", "GetCurriculumVersions"}) {
    EXPECT_TRUE(binder_.has(name)) << name;
  }
}

// Follows two students with local ids from insertion to sync, backup and restore. The lists of
// writes and activity at the end cover the whole run, so a call added in the middle changes them
// too.
TEST_F(RecordsBindingsTest, EditListSyncBackupAndRestoreThroughTheBridge) {
  const std::string student1 =
      R"({"id":"local_1","number":1,"name":"김하나","grade":3,"class_num":2,"gender":"여","parent_phone":"010-1111-2222","is_active":true})";
  const std::string student2 = R"({"id":"local_2","number":2,"name":"이둘","grade":3,"class_num":2,"is_active":true})";
  ok("InsertLocalStudent", {student1});
  ok("InsertLocalStudent", {student2});
  ok("UpdateLocalStudent", {R"({"id":"local_2","number":2,"name":"이두리","grade":3,"class_num":2})"});

  // A number given as a JSON text is refused, with nothing stored, logged or queued.
  const auto refused = call("InsertLocalStudent", {R"({"id":"local_3","number":"3","name":"x","grade":3,"class_num":2})"});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("number"), std::string::npos);
  EXPECT_FALSE(call("GetLocalStudents", {"3", 2}).ok);  // arguments decode strictly

  // The operation returns a JSON string that itself holds JSON text, hence the second parse. Two
  // entries show that the refused local_3 was not stored.
  const base::Json listed = base::Json::parse(ok("GetLocalStudents", {3, 2}).get<std::string>());
  ASSERT_EQ(listed.size(), 2u);
  // The code is random, so it is kept here to be compared with the restored row and the queued
  // request further down.
  const std::string code1 = listed[0]["parent_consent_code"];
  EXPECT_EQ(listed[0]["parent_phone"], "010-1111-2222");
  EXPECT_EQ(listed[1]["name"], "이두리");
  EXPECT_EQ(ok("CountLocalStudents", base::Json::array()), 2);

  ok("DeleteLocalStudentBatch", args(std::vector<std::string>{"local_2"}));

  // The deleted placeholder's add is taken back; the other still waits for the server.
  const auto waiting = call("SyncLocalStudentsConfig", {3, 2, "[]"});
  EXPECT_FALSE(waiting.ok);
  // The count in the message is 1: two adds were queued and one was withdrawn by the delete.
  EXPECT_NE(waiting.error.find("동기화 대기 중인 오프라인 학생 변경사항(1건)"), std::string::npos) << waiting.error;

  // Empties the queue of waiting changes. Without this step the next sync would be refused like
  // the one above.
  queue_.replayAll();
  const std::string server_list =
      R"([{"id":"srv-1","number":1,"name":"김하나","grade":3,"class_num":2,"gender":"여","parent_phone":"010-1111-2222","is_active":true,"role":"student"}])";
  // The server's student takes seat 3-2-1 from local_1, and the overwritten row goes into a backup
  // batch.
  ok("SyncLocalStudentsConfig", {3, 2, server_list});
  // The next line opens the backup file, so the copy has to be finished first.
  services_.sync.waitForBackupCopies();
  EXPECT_EQ(core::test_support::countRows(*paths_.backup_file, "local_students"), 1);
  EXPECT_EQ(seats(), (std::vector<std::string>{"srv-1:3-2-1"}));

  // One batch only: deleting local_2 earlier made none.
  const base::Json batches = ok("GetLocalStudentBackupBatches", base::Json::array());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["reason"], "sync_overwrite");
  EXPECT_EQ(batches[0]["classes"], "3-2");
  // Returns the number of restored rows. The batch id is a single JSON value, so it has to go
  // through args() to be wrapped in an array.
  EXPECT_EQ(ok("RestoreLocalStudentsBackup", args(batches[0]["batch_id"])), 1);
  ok("UpdateLocalStudent", {R"({"id":"srv-1","number":1,"name":"김하나","gender":"여","parent_phone":"010-1111-2222"})"});

  // A restore does not push out the student now in the seat, so both ids share 3-2-1.
  EXPECT_EQ(seats(), (std::vector<std::string>{"local_1:3-2-1", "srv-1:3-2-1"}));
  EXPECT_EQ(consentCode("local_1"), code1);  // the placeholder's code came back with it
  // Restoring leaves the backup row in place.
  EXPECT_EQ(rows("local_students_backup"), 1);
  // The list keeps replayed and withdrawn writes as well. The second add still carries the name
  // from before the edit, and that edit queued no write of its own; only the edit of srv-1 gives a
  // PUT. The second student's random code is read back from the queued body, so that entry checks
  // everything but the code.
  EXPECT_EQ(
      queue_.writes(),
      (std::vector<QueuedWrite>{
          {"POST", "/api/core/users/add-student",
           R"({"class_num":2,"gender":"여","grade":3,"name":"김하나","number":1,"parent_consent_code":")" + code1 +
               R"(","parent_phone":"010-1111-2222","parent_phone2":""})"},
          {"POST", "/api/core/users/add-student",
           R"({"class_num":2,"gender":"","grade":3,"name":"이둘","number":2,"parent_consent_code":")" +
               base::Json::parse(queue_.writes()[1].body)["parent_consent_code"].get<std::string>() +
               R"(","parent_phone":"","parent_phone2":""})"},
          {"PUT", "/api/core/users/srv-1",
           R"({"gender":"여","name":"김하나","number":1,"parent_consent_code":"","parent_phone":"010-1111-2222","parent_phone2":""})"},
      }));
  // The refused insert, the sync and the restore add no entries. A batch delete is one entry with
  // an empty id and the number of students as its text.
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{
                            {"student.create", "student", "local_1", "3학년 2반 1번 김하나"},
                            {"student.create", "student", "local_2", "3학년 2반 2번 이둘"},
                            {"student.update", "student", "local_2", "2번 이두리"},
                            {"student.delete", "student", "", "1명 삭제"},
                            {"student.update", "student", "srv-1", "1번 김하나"},
                        }));
}

TEST_F(RecordsBindingsTest, ClassRegistryThroughTheBridge) {
  ok("InsertDerezorClass", {R"({"grade":3,"class_num":2,"role":"subject","school_year":0})"});
  // The result is compared as text, because this operation returns its list as a string. The id is
  // made of school year, grade and class, so 0, 3 and 2 give 0_3_2, and the label that was not
  // sent reads as empty.
  EXPECT_EQ(ok("GetDerezorClasses", base::Json::array()),
            R"([{"class_num":2,"grade":3,"id":"0_3_2","label":"","role":"subject","school_year":0}])");
  EXPECT_EQ(call("InsertDerezorClass", {R"({"grade":0,"class_num":2})"}).error, "grade/class_num required");
  ok("DeleteDerezorClass", {"0_3_2"});
  EXPECT_EQ(ok("GetDerezorClasses", base::Json::array()), "[]");
}

TEST_F(RecordsBindingsTest, TodosThroughTheBridge) {
  for (const char* name : {"GetTodos", "SaveTodoItem", "SaveTodoItemWithChecklist", "UpdateTodoChecklist",
                           "ToggleTodoItem", "DeleteTodoItem", "DeleteTodoItems"}) {
    EXPECT_TRUE(binder_.has(name)) << name;
  }
  // Nothing listed yet: JSON null, which the page treats as empty.
  EXPECT_TRUE(ok("GetTodos", {"all", "all"}).is_null());
  ok("SaveTodoItem", {"알림장", "", "personal", 0});
  ok("SaveTodoItemWithChecklist", {"상담 주간", "설명", "school", R"([{"text":"안내","done":false}])", 2});
  EXPECT_FALSE(call("SaveTodoItem", {"알림장", "", "personal", "0"}).ok);  // the priority is a number

  // Of the two saved items only the second is in "school", so the filter has to leave the personal
  // one out.
  const base::Json listed = ok("GetTodos", {"school", "active"});
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(listed[0].is_object());
  const std::string id = listed[0]["id"];
  ok("UpdateTodoChecklist", {id, R"([{"text":"안내","done":true}])"});
  ok("ToggleTodoItem", {id});
  // Toggling an unknown id is an error, not a silent no-op.
  EXPECT_EQ(call("ToggleTodoItem", {"missing"}).error, "sql: no rows in result set");
  // The toggle moved the item to "completed". Its checklist comes back as the JSON text that was
  // sent, not as an array.
  EXPECT_EQ(ok("GetTodos", {"all", "completed"})[0]["checklist"], R"([{"text":"안내","done":true}])");

  ok("DeleteTodoItems", args(std::vector<std::string>{id}));
  // An empty id list is accepted and deletes nothing, so the personal item is still there
  // afterwards.
  ok("DeleteTodoItems", args(std::vector<std::string>{}));
  EXPECT_EQ(ok("GetTodos", {"all", "all"}).size(), 1u);
}

TEST_F(RecordsBindingsTest, AttendanceThroughTheBridge) {
  EXPECT_TRUE(ok("GetSchoolYearRecords", args(2026)).is_null());
  ok("SaveAttendanceRecord", args("s1", "2026-05-21", "질병결석", "독감"));
  ok("SaveAttendanceRecord", args("s1", "2026-05-22", "질병결석", "독감"));
  const base::Json year = ok("GetSchoolYearRecords", args(2026));
  ASSERT_TRUE(year.is_array());
  ASSERT_EQ(year.size(), 2u);
  EXPECT_EQ(year[0]["absence_type"], "질병결석");

  std::vector<std::string> ids;
  // Both day records are collected, because the replacement below names every record it takes the
  // place of.
  for (const auto& r : year) ids.push_back(r["id"]);
  // A whole-number total decodes as the floating-point argument it is.
  ok("ReplaceAttendanceEvent", args(ids, "s1", std::vector<std::string>{"2026-05-21"}, "인정결석", "", 1, false, true, false));
  // Two days went in and the replacement names only 2026-05-21, so one record is left.
  const base::Json month = ok("GetMonthAttendanceRecords", args("2026-05"));
  ASSERT_EQ(month.size(), 1u);
  EXPECT_EQ(month[0]["has_report"], true);
  EXPECT_EQ(month[0]["counted_days"], 1.0);

  const auto refused = call("SaveAttendanceDocs", args(std::vector<std::string>{month[0]["id"]}, "memo", true));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "invalid doc type");
  EXPECT_FALSE(call("SaveAttendanceDays", args(std::vector<std::string>{"x"}, "2.5")).ok);  // no text-to-number coercion
  ok("DeleteAttendanceRecord", args(month[0]["id"]));
  // Deleting the one listed record empties the table, which shows that the replacement removed the
  // two original rows and did not merely hide them.
  EXPECT_EQ(rows("local_attendance"), 0);
}

}  // namespace
}  // namespace kestrowan::records
