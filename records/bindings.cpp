/*
 * Connects operation names to the methods that carry them out. Each bind call pairs a name with a
 * member function and the service object it runs on, taken from one RecordsServices. A second
 * group of calls then states, under the same names, the result shape of operations whose answer is
 * JSON, since the element type cannot be read from such a return type. A new operation of that
 * kind therefore needs an entry in both groups.
 */
#include "records/bindings.h"

namespace kestrowan::records {

// The services are passed by address, so `s` must stay alive and in place for as long as the bound
// operations can be called. The compiler checks that each method fits its object, but not that the
// string matches the method, so a misspelt name still builds.
void bindRecordsOperations(core::Binder& b, RecordsServices& s) {
  // Takes a grade and a class number; zero for both lists the whole roster.
  b.bind("GetLocalStudents", &Roster::GetLocalStudents, &s.roster);
  // Takes one student as a JSON object in text form, with fields such as id, number, grade and
  // class_num.
  b.bind("InsertLocalStudent", &Roster::InsertLocalStudent, &s.roster);
  b.bind("UpdateLocalStudent", &Roster::UpdateLocalStudent, &s.roster);
  b.bind("DeleteLocalStudentBatch", &Roster::DeleteLocalStudentBatch, &s.roster);
  b.bind("ClearLocalClass", &Roster::ClearLocalClass, &s.roster);
  b.bind("CountLocalStudents", &Roster::CountLocalStudents, &s.roster);

  // Syncing has its own service, apart from the roster operations above, though both deal with
  // local students. This call takes the grade, the class number and the class list as JSON text.
  b.bind("SyncLocalStudentsConfig", &RosterSync::SyncLocalStudentsConfig, &s.sync);
  b.bind("MergeLocalStudentsConfig", &RosterSync::MergeLocalStudentsConfig, &s.sync);

  b.bind("BackupAllLocalStudents", &RosterBackup::BackupAllLocalStudents, &s.backup);
  // The one Get operation with no result description below, so the binder has only the method's
  // own signature to go by.
  b.bind("GetLocalStudentBackupBatches", &RosterBackup::GetLocalStudentBackupBatches, &s.backup);
  b.bind("RestoreLocalStudentsBackup", &RosterBackup::RestoreLocalStudentsBackup, &s.backup);
  b.bind("DeleteLocalStudentsBackup", &RosterBackup::DeleteLocalStudentsBackup, &s.backup);

  b.bind("InsertDerezorClass", &DerezorClasses::InsertDerezorClass, &s.classes);
  b.bind("GetDerezorClasses", &DerezorClasses::GetDerezorClasses, &s.classes);
  b.bind("DeleteDerezorClass", &DerezorClasses::DeleteDerezorClass, &s.classes);

  b.bind("GetTodos", &TodoList::GetTodos, &s.todos);
  b.bind("SaveTodoItem", &TodoList::SaveTodoItem, &s.todos);
  b.bind("SaveTodoItemWithChecklist", &TodoList::SaveTodoItemWithChecklist, &s.todos);
  b.bind("UpdateTodoChecklist", &TodoList::UpdateTodoChecklist, &s.todos);
  b.bind("ToggleTodoItem", &TodoList::ToggleTodoItem, &s.todos);
  b.bind("DeleteTodoItem", &TodoList::DeleteTodoItem, &s.todos);
  b.bind("DeleteTodoItems", &TodoList::DeleteTodoItems, &s.todos);

  b.bind("GetCounselingRecords", &Counseling::GetCounselingRecords, &s.counseling);
  b.bind("SaveCounselingRecord", &Counseling::SaveCounselingRecord, &s.counseling);
  b.bind("UpdateCounselingRecord", &Counseling::UpdateCounselingRecord, &s.counseling);
  b.bind("DeleteCounselingRecord", &Counseling::DeleteCounselingRecord, &s.counseling);
  b.bind("GetCurriculumEvaluations", &Evaluations::GetCurriculumEvaluations, &s.evaluations);
  b.bind("SaveCurriculumEvaluation", &Evaluations::SaveCurriculumEvaluation, &s.evaluations);
  b.bind("DeleteCurriculumEvaluation", &Evaluations::DeleteCurriculumEvaluation, &s.evaluations);
  b.bind("GetCurriculumStandards", &CurriculumReference::GetCurriculumStandards, &s.curriculum);
  b.bind("GetCurriculumVersions", &CurriculumReference::GetCurriculumVersions, &s.curriculum);
  // Arguments are the student id, the date as YYYY-MM-DD, the absence type and the remark, in that
  // order. All but the type may look alike to a caller, since every one is text.
  b.bind("SaveAttendanceRecord", &Attendance::SaveAttendanceRecord, &s.attendance);
  b.bind("GetMonthAttendanceRecords", &Attendance::GetMonthAttendanceRecords, &s.attendance);
  // The argument is the year in which the school year starts: 2025 covers March 2025 to the end of
  // February 2026.
  b.bind("GetSchoolYearRecords", &Attendance::GetSchoolYearRecords, &s.attendance);
  b.bind("ReplaceAttendanceEvent", &Attendance::ReplaceAttendanceEvent, &s.attendance);
  b.bind("DeleteAttendanceRecord", &Attendance::DeleteAttendanceRecord, &s.attendance);
  b.bind("SaveAttendanceRemarks", &Attendance::SaveAttendanceRemarks, &s.attendance);
  b.bind("SaveAttendanceDays", &Attendance::SaveAttendanceDays, &s.attendance);
  b.bind("SaveAttendanceType", &Attendance::SaveAttendanceType, &s.attendance);
  b.bind("SaveAttendanceDocs", &Attendance::SaveAttendanceDocs, &s.attendance);
  b.bind("GetOpinionRecords", &Opinions::GetOpinionRecords, &s.opinions);
  b.bind("SaveOpinionRecord", &Opinions::SaveOpinionRecord, &s.opinions);
  b.bind("SaveOpinionHistory", &Opinions::SaveOpinionHistory, &s.opinions);
  // Histories are served by the same object as the current opinion records, and both reads are
  // described with the same record type.
  b.bind("GetOpinionHistories", &Opinions::GetOpinionHistories, &s.opinions);
  b.bind("DeleteOpinionHistory", &Opinions::DeleteOpinionHistory, &s.opinions);
  b.bind("SaveSubjectTemplate", &SubjectSentences::SaveSubjectTemplate, &s.subjects);
  b.bind("GetSubjectTemplate", &SubjectSentences::GetSubjectTemplate, &s.subjects);
  b.bind("SaveSubjectResults", &SubjectSentences::SaveSubjectResults, &s.subjects);
  b.bind("GetSubjectResults", &SubjectSentences::GetSubjectResults, &s.subjects);
  b.bind("MergeSubjectResult", &SubjectSentences::MergeSubjectResult, &s.subjects);

  // These build their lists as JSON themselves: a list, or null when there is no row.
  b.describeResult<std::optional<std::vector<TodoItem>>>("GetTodos");
  // Answered as JSON text, which the page parses once in its calls module.
  b.describeResult<base::JsonTextOf<std::vector<DerezorClass>>>("GetDerezorClasses");
  // JsonTextOf marks an answer that is already serialized, with the type inside it giving the
  // shape after parsing: here a list of Student. Without std::optional around it, the description
  // does not include null.
  b.describeResult<base::JsonTextOf<std::vector<Student>>>("GetLocalStudents");
  b.describeResult<base::JsonTextOf<std::vector<std::string>>>("GetSubjectTemplate");
  // The only result described as a map: a JSON object with string keys and string values rather
  // than a list.
  b.describeResult<base::JsonTextOf<std::map<std::string, std::string>>>("GetSubjectResults");
  // From here on the shapes are optional lists, so a caller has to handle null as well as an
  // array.
  b.describeResult<std::optional<std::vector<CounselingRecord>>>("GetCounselingRecords");
  b.describeResult<std::optional<std::vector<EvalRecord>>>("GetCurriculumEvaluations");
  b.describeResult<std::optional<std::vector<CurriculumStandard>>>("GetCurriculumStandards");
  b.describeResult<std::optional<std::vector<CurriculumVersion>>>("GetCurriculumVersions");
  // Month and school-year reads share one record type, so a field added to AttendanceRecord
  // changes the described shape of both.
  b.describeResult<std::optional<std::vector<AttendanceRecord>>>("GetMonthAttendanceRecords");
  b.describeResult<std::optional<std::vector<AttendanceRecord>>>("GetSchoolYearRecords");
  b.describeResult<std::optional<std::vector<OpinionRecord>>>("GetOpinionRecords");
  b.describeResult<std::optional<std::vector<OpinionRecord>>>("GetOpinionHistories");
}

}  // namespace kestrowan::records
