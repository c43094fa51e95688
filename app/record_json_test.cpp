// Every record a bound operation takes or gives, filled and with its empty values, as JSON text;
// and what reading the records the page sends makes of odd input. The expected texts are what the
// hand-written conversions gave before the records were declared once, so a declaration that
// moves a key, renames one or handles an empty value otherwise fails here.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "ai/ai_log.h"
#include "ai/local_models.h"
#include "ai/ollama_control.h"
#include "core/feedback.h"
#include "core/machine_facts.h"
#include "documents/converted_pages.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_fill.h"
#include "documents/markdown_convert.h"
#include "documents/office_convert.h"
#include "documents/pdf_pages.h"
#include "documents/save_file.h"
#include "documents/upload_file_result.h"
#include "documents/velmora_drafts.h"
#include "documents/velmora_store.h"
#include "knowledge/hybrid_search.h"
#include "knowledge/knowledge_doc.h"
#include "knowledge/linker_mirror.h"
#include "knowledge/wiki_reads.h"
#include "plugins/plugin_info.h"
#include "records/attendance.h"
#include "records/counseling.h"
#include "records/curriculum.h"
#include "records/derezor_classes.h"
#include "records/evaluation.h"
#include "records/opinion.h"
#include "records/roster_backup.h"
#include "records/student.h"
#include "records/todo.h"
#include "session/endpoints.h"
#include "session/login_result.h"
#include "session/password_reset.h"
#include "session/personal_account.h"
#include "session/personal_profile.h"
#include "session/registration.h"
#include "session/school_search.h"
#include "session/system_status.h"

namespace kestrowan::app {
namespace {

// The filled records give their text members a value made of the member's name and a running
// number, such as path-3 here, so a value that lands under another key shows in the comparison.
// The Korean ending checks that text outside ASCII is written as it is and not as escapes.
// Booleans are set to true to differ from the false they start with. When path and error are
// empty, their keys are left out.
ai::OllamaStatus filled_OllamaStatus() {
  ai::OllamaStatus v;
  v.installed = true;
  v.running = true;
  v.path = "path-3 값";
  v.error = "error-4 값";
  return v;
}
// The empty model stays as an empty text while an empty error drops its key, so a reader can count
// on model being there but must treat error as optional.
ai::PullModelResult filled_PullModelResult() {
  ai::PullModelResult v;
  v.success = true;
  v.model = "model-6 값";
  v.error = "error-7 값";
  return v;
}
// No key of this record is optional: an empty log entry still writes all five as empty texts.
// input_data and generated_content are plain texts here, not nested JSON.
ai::AILog filled_AILog() {
  ai::AILog v;
  v.id = "id-8 값";
  v.prompt_type = "prompt_type-9 값";
  v.input_data = "input_data-10 값";
  v.generated_content = "generated_content-11 값";
  v.created_at = "created_at-12 값";
  return v;
}
// Shows that a zero size is written as 0 and not dropped, so an empty model entry keeps the same
// three keys as a filled one.
ai::LocalModelInfo filled_LocalModelInfo() {
  ai::LocalModelInfo v;
  v.name = "name-13 값";
  // Whole numbers are the running number plus ten: this is member 14, so 24. The gap keeps them
  // from being mistaken for the number inside a neighbouring text.
  v.size = 24;
  v.modified_at = "modified_at-15 값";
  return v;
}
// The expected keys are in alphabetical order (class_num, grade, id, label, role, school_year),
// not in the order assigned here. Since the texts are compared as they stand, declaring the
// members in another order would fail the case.
records::DerezorClass filled_DerezorClass() {
  records::DerezorClass v;
  v.id = "id-16 값";
  v.grade = 27;
  v.class_num = 28;
  v.role = "role-19 값";
  v.school_year = 30;
  v.label = "label-21 값";
  return v;
}
// Another record with alphabetical keys: class_num comes first and is_active stands between id and
// name. Every key stays when the record is empty. A student made with no values is written as
// is_active false, so code that builds one must set the flag itself to get an active student.
records::Student filled_Student() {
  records::Student v;
  v.id = "id-22 값";
  v.number = 33;
  v.name = "name-24 값";
  v.grade = 35;
  v.class_num = 36;
  v.gender = "gender-27 값";
  v.parent_phone = "parent_phone-28 값";
  v.parent_phone2 = "parent_phone2-29 값";
  v.parent_consent_code = "parent_consent_code-30 값";
  v.is_active = true;
  return v;
}
// A backup of nothing still writes both keys, with an empty batch_id and a count of 0. The 43 is
// member 33 plus ten.
records::BackupResult filled_BackupResult() {
  records::BackupResult v;
  v.batch_id = "batch_id-32 값";
  v.count = 43;
  return v;
}
// The keys keep the order assigned here, unlike those of the student record. classes is one text,
// not a list, so an empty batch writes it as an empty text and not as null or an empty array.
records::LocalStudentBackupBatch filled_LocalStudentBackupBatch() {
  records::LocalStudentBackupBatch v;
  v.batch_id = "batch_id-34 값";
  v.reason = "reason-35 값";
  v.backed_up_at = "backed_up_at-36 값";
  v.student_count = 47;
  v.classes = "classes-38 값";
  return v;
}
// All six keys stay when empty. date and created_at are plain texts, so the conversion neither
// checks nor reformats them: "date-41 값" goes out unchanged.
records::CounselingRecord filled_CounselingRecord() {
  records::CounselingRecord v;
  v.id = "id-39 값";
  v.student_id = "student_id-40 값";
  v.date = "date-41 값";
  v.type = "type-42 값";
  v.content = "content-43 값";
  v.created_at = "created_at-44 값";
  return v;
}
// Here score is the whole number and grade is a text, while in the student and class records grade
// is a number. An empty record shows the difference: score is 0 and grade is an empty text.
records::EvalRecord filled_EvalRecord() {
  records::EvalRecord v;
  v.id = "id-45 값";
  v.student_id = "student_id-46 값";
  v.subject = "subject-47 값";
  v.evaluation_type = "evaluation_type-48 값";
  v.score = 59;
  v.grade = "grade-50 값";
  v.feedback = "feedback-51 값";
  v.created_at = "created_at-52 값";
  return v;
}
// The smallest of the records tied to a student: four texts, all written even when empty, with
// student_id next to the record's own id.
records::OpinionRecord filled_OpinionRecord() {
  records::OpinionRecord v;
  v.id = "id-53 값";
  v.student_id = "student_id-54 값";
  v.content = "content-55 값";
  v.created_at = "created_at-56 값";
  return v;
}
// An empty item still writes both of its keys, so done is an explicit false and never missing. The
// to-do record below does not nest this type; its checklist member is a text.
records::ChecklistItem filled_ChecklistItem() {
  records::ChecklistItem v;
  v.text = "text-57 값";
  v.done = true;
  return v;
}
// due_date is the one key that disappears when empty; the other eight stay, including priority 0
// and is_completed false. A reader can therefore tell a to-do without a due date by the missing
// key, not by an empty text.
records::TodoItem filled_TodoItem() {
  records::TodoItem v;
  v.id = "id-59 값";
  v.title = "title-60 값";
  v.description = "description-61 값";
  v.scope = "scope-62 값";
  v.priority = 73;
  v.is_completed = true;
  v.due_date = "due_date-65 값";
  v.created_at = "created_at-66 값";
  // A text, so JSON placed in it would be written as a quoted string and not as an array inside
  // the object.
  v.checklist = "checklist-67 값";
  return v;
}
// This record has no id key; achievement_code comes first and version_id second. All six texts are
// written even when empty.
records::CurriculumStandard filled_CurriculumStandard() {
  records::CurriculumStandard v;
  v.achievement_code = "achievement_code-68 값";
  v.version_id = "version_id-69 값";
  v.subject = "subject-70 값";
  v.grade_band = "grade_band-71 값";
  v.area_name = "area_name-72 값";
  v.content = "content-73 값";
  return v;
}
// applies_grade_years is a text although its name suggests numbers, so an empty version writes an
// empty text for it and not null or a list. No key is dropped.
records::CurriculumVersion filled_CurriculumVersion() {
  records::CurriculumVersion v;
  v.id = "id-74 값";
  v.revision = "revision-75 값";
  v.applies_grade_years = "applies_grade_years-76 값";
  v.notice_date = "notice_date-77 값";
  v.source_url = "source_url-78 값";
  v.created_at = "created_at-79 값";
  return v;
}
records::AttendanceRecord filled_AttendanceRecord() {
  records::AttendanceRecord v;
  v.id = "id-80 값";
  v.student_id = "student_id-81 값";
  v.date = "date-82 값";
  v.absence_type = "absence_type-83 값";
  v.remark = "remark-84 값";
  // Fractional members take the running number plus one half, so 85.5 shows that the fraction
  // survives. Whole values of such a member keep their decimal point, as the 1.0 of the empty
  // record does.
  v.counted_days = 85.5;
  v.has_app = true;
  v.has_report = true;
  v.has_abs_report = true;
  v.created_at = "created_at-89 값";
  return v;
}
// Only ok is certain to be present: message and error both go when empty, which leaves just ok
// with false. The order is message and then error, the reverse of the personal account's simple
// result.
session::BasicAPIResponse filled_BasicAPIResponse() {
  session::BasicAPIResponse v;
  v.ok = true;
  v.message = "message-91 값";
  v.error = "error-92 값";
  return v;
}
// email, password, name, phone and privacy_consent stay when empty, while the school, department,
// task, grade and class keys are left out. A consent that was not given is therefore sent as an
// explicit false. The same record is read back in the second test, where input of a wrong type
// falls back to the default and is not refused.
session::PersonalSignupProfileRequest filled_PersonalSignupProfileRequest() {
  session::PersonalSignupProfileRequest v;
  v.email = "email-93 값";
  v.password = "password-94 값";
  v.name = "name-95 값";
  v.phone = "phone-96 값";
  v.school_name = "school_name-97 값";
  v.school_code = "school_code-98 값";
  v.school_address = "school_address-99 값";
  v.school_region = "school_region-100 값";
  v.department = "department-101 값";
  v.task_name = "task_name-102 값";
  v.grade = 113;
  v.class_num = 114;
  v.privacy_consent = true;
  return v;
}
// Has no case of its own: it is checked through the sign-in result and the account result below,
// which both take it as their account member. There its ten keys are written straight into the
// outer object, and each is left out when empty, zero included.
session::PersonalAccountFields filled_PersonalAccountFields() {
  session::PersonalAccountFields v;
  v.email = "email-106 값";
  v.name = "name-107 값";
  v.school_name = "school_name-108 값";
  v.school_code = "school_code-109 값";
  v.school_address = "school_address-110 값";
  v.school_region = "school_region-111 값";
  v.department = "department-112 값";
  v.task_name = "task_name-113 값";
  v.grade = 124;
  v.class_num = 125;
  return v;
}
// The account's keys appear between token and needs_verification with no account key around them,
// so a reader finds email and name at the top level. An empty result shrinks to success false
// alone: an empty token, a false needs_verification and all the account's keys go.
session::PersonalAuthResult filled_PersonalAuthResult() {
  session::PersonalAuthResult v;
  v.success = true;
  v.error = "error-117 값";
  v.token = "token-118 값";
  // Nested in C++ but flat in JSON, so a key added to the account fields must not repeat one of
  // this record's own keys.
  v.account = filled_PersonalAccountFields();
  v.needs_verification = true;
  v.message = "message-121 값";
  return v;
}
// Both texts are left out when empty, so a bare failure is just success false. error is written
// before message, and the comparison holds that order.
session::PersonalSimpleResult filled_PersonalSimpleResult() {
  session::PersonalSimpleResult v;
  v.success = true;
  v.error = "error-123 값";
  v.message = "message-124 값";
  return v;
}
// The account's keys follow error directly and end the object, flattened as in the sign-in result
// but with no token or message. An empty one is success false alone.
session::PersonalMe filled_PersonalMe() {
  session::PersonalMe v;
  v.success = true;
  v.error = "error-126 값";
  v.account = filled_PersonalAccountFields();
  return v;
}
// name is the only key that stays when empty; the others go, a grade or class of 0 included. Since
// password and password_hash are both written whenever they hold something, code that sends a
// profile on must clear them first if they are not meant to travel. Reading is lenient: a wrong
// type leaves the member at its default.
session::PersonalProfile filled_PersonalProfile() {
  session::PersonalProfile v;
  v.login_id = "login_id-128 값";
  v.name = "name-129 값";
  v.phone = "phone-130 값";
  v.school_name = "school_name-131 값";
  v.school_code = "school_code-132 값";
  v.school_address = "school_address-133 값";
  v.school_region = "school_region-134 값";
  v.email = "email-135 값";
  v.department = "department-136 값";
  v.task_name = "task_name-137 값";
  v.position = "position-138 값";
  v.grade = 149;
  v.class_num = 150;
  v.avatar_base64 = "avatar_base64-141 값";
  v.password = "password-142 값";
  v.password_hash = "password_hash-143 값";
  return v;
}
// All three keys are optional, so an empty session is written as an empty object and not as null.
// Reading an empty object gives the same empty session again.
session::PersonalSession filled_PersonalSession() {
  session::PersonalSession v;
  v.token = "token-144 값";
  v.email = "email-145 값";
  v.name = "name-146 값";
  return v;
}
// mode stays when empty; manifest and message go. The status response below uses this type as the
// value of a map, once filled and once with only its mode set.
session::clientActionStatus filled_clientActionStatus() {
  session::clientActionStatus v;
  v.mode = "mode-147 값";
  v.manifest = "manifest-148 값";
  v.message = "message-149 값";
  return v;
}
// The two maps have a third state besides filled and empty: never set, which is written as null
// with the key still present. The plain texts stay as empty texts and the version as 0, so an
// empty response keeps all eight keys.
session::systemStatusResponse filled_systemStatusResponse() {
  session::systemStatusResponse v;
  v.status = "status-150 값";
  v.role = "role-151 값";
  v.service = "service-152 값";
  v.server_version = "server_version-153 값";
  // Given in the order b, a on purpose of the check: std::map sorts its keys, so the expected text
  // has a before b whatever the order of insertion.
  v.min_client_versions = std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}};
  // The second entry has only a mode, which shows that the rule for leaving out empty texts also
  // holds inside a map: it is written as {"mode":"mode"}. The sorting puts it before z.
  v.client_action = std::map<std::string, session::clientActionStatus>{{"z", filled_clientActionStatus()}, {"a", session::clientActionStatus{"mode", "", ""}}};
  v.active_endpoints_version = 166;
  v.time = "time-157 값";
  return v;
}
// Unlike the personal sign-in result, this one keeps most of its keys when empty: the token, user
// and school texts stay as empty texts and grade and class_num as 0. Only school_code, error and
// is_offline go, so a missing is_offline has to be read as false.
session::LoginResult filled_LoginResult() {
  session::LoginResult v;
  v.success = true;
  v.token = "token-159 값";
  v.refresh_token = "refresh_token-160 값";
  v.user_id = "user_id-161 값";
  v.user_name = "user_name-162 값";
  v.user_role = "user_role-163 값";
  v.school_name = "school_name-164 값";
  v.department = "department-165 값";
  v.task_name = "task_name-166 값";
  v.position = "position-167 값";
  v.class_phone = "class_phone-168 값";
  v.grade = 179;
  v.class_num = 180;
  v.school_code = "school_code-171 값";
  v.error = "error-172 값";
  v.is_offline = true;
  return v;
}
// school_code, school_name, name, phone, password and role stay when empty; login_id, email,
// class_phone, department, task_name, position, grade and class_num go. This is the strict one of
// the records read back below: a text for a number, a number for a text, a fraction or an array in
// place of the object is refused with a message.
session::RegisterRequest filled_RegisterRequest() {
  session::RegisterRequest v;
  v.school_code = "school_code-174 값";
  v.school_name = "school_name-175 값";
  v.name = "name-176 값";
  v.login_id = "login_id-177 값";
  v.phone = "phone-178 값";
  v.email = "email-179 값";
  v.password = "password-180 값";
  v.role = "role-181 값";
  v.class_phone = "class_phone-182 값";
  v.department = "department-183 값";
  v.task_name = "task_name-184 값";
  v.position = "position-185 값";
  v.grade = 196;
  v.class_num = 197;
  return v;
}
// All four addresses are written even when empty, so an address that is not known arrives as an
// empty text and not as a missing key. The metadata below nests this record.
session::EndpointsSet filled_EndpointsSet() {
  session::EndpointsSet v;
  v.sync = "sync-188 값";
  v.admin = "admin-189 값";
  v.update = "update-190 값";
  v.student_web = "student_web-191 값";
  return v;
}
// endpoints stays a nested object here, unlike the account fields above, and it is written in full
// even when nothing is set. An empty metadata record therefore still holds four empty addresses
// inside endpoints.
session::EndpointMetadata filled_EndpointMetadata() {
  session::EndpointMetadata v;
  v.version = 202;
  v.updated_at = "updated_at-193 값";
  v.endpoints = filled_EndpointsSet();
  v.ttl_seconds = 205;
  // Free JSON with no declared shape, passed through as it is: the braces make an object with one
  // key. Left unset it is written as null, with the key kept.
  v.min_client = base::Json{{"k", "v"}};
  return v;
}
// All four texts stay when empty, code included, so a search hit without an address still has the
// address key.
session::SchoolResult filled_SchoolResult() {
  session::SchoolResult v;
  v.name = "name-197 값";
  v.code = "code-198 값";
  v.address = "address-199 값";
  v.region = "region-200 값";
  return v;
}
// Written on its own this keeps all its keys, with 0 for grade and class. Inside a document the
// whole object may be missing instead, as the next record shows.
knowledge::KnowledgeDocUser filled_KnowledgeDocUser() {
  knowledge::KnowledgeDocUser v;
  v.name = "name-201 값";
  v.grade = 212;
  v.class_num = 213;
  return v;
}
// The texts stay when empty, but a document without a user has no user key at all, neither null
// nor an empty object. A reader must test for the key before it looks for the name inside.
knowledge::KnowledgeDoc filled_KnowledgeDoc() {
  knowledge::KnowledgeDoc v;
  v.id = "id-204 값";
  v.title = "title-205 값";
  v.source_type = "source_type-206 값";
  v.original_filename = "original_filename-207 값";
  v.file_url = "file_url-208 값";
  v.markdown_content = "markdown_content-209 값";
  v.created_at = "created_at-210 값";
  // Written as a nested object under user, with its three keys in their own order.
  v.user = filled_KnowledgeDocUser();
  return v;
}
// An empty list of sources is written as [], so a reader can go through source_doc_ids without
// testing for null. The printer, page image and converted page lists further down differ: unset,
// they are null.
knowledge::WikiPage filled_WikiPage() {
  knowledge::WikiPage v;
  v.id = "id-212 값";
  v.topic = "topic-213 값";
  v.content = "content-214 값";
  // Two entries, so that the order within the list is compared as well.
  v.source_doc_ids = {"source_doc_ids-a", "source_doc_ids-b"};
  v.synth_model = "synth_model-216 값";
  v.created_at = "created_at-217 값";
  v.updated_at = "updated_at-218 값";
  return v;
}
// The page record without content and created_at; the keys they share keep the same order, and the
// empty source list is [] here too.
knowledge::WikiPageSummary filled_WikiPageSummary() {
  knowledge::WikiPageSummary v;
  v.id = "id-219 값";
  v.topic = "topic-220 값";
  v.source_doc_ids = {"source_doc_ids-a", "source_doc_ids-b"};
  v.synth_model = "synth_model-222 값";
  v.updated_at = "updated_at-223 값";
  return v;
}
// Checked only as part of the graph below, which holds one filled node and one empty one. The
// empty one keeps both keys.
knowledge::OntologyNode filled_OntologyNode() {
  knowledge::OntologyNode v;
  v.id = "id-224 값";
  v.wiki_id = "wiki_id-225 값";
  return v;
}
// Also checked only through the graph. source, target and label are written in this order and stay
// when empty.
knowledge::OntologyLink filled_OntologyLink() {
  knowledge::OntologyLink v;
  v.source = "source-226 값";
  v.target = "target-227 값";
  v.label = "label-228 값";
  return v;
}
// Each list has a filled entry followed by a default one, so a single case shows both forms of the
// nested records and the order within the lists. A graph with nothing in it writes both lists as
// [], not null.
knowledge::OntologyGraph filled_OntologyGraph() {
  knowledge::OntologyGraph v;
  v.nodes = {filled_OntologyNode(), knowledge::OntologyNode{}};
  v.links = {filled_OntologyLink(), knowledge::OntologyLink{}};
  return v;
}
// Every key stays when empty, the four flags as false and sort_order as 0. The filled case has all
// flags true, so it checks that they are written and the empty case that they start as false.
knowledge::Bookmark filled_Bookmark() {
  knowledge::Bookmark v;
  v.id = "id-231 값";
  v.title = "title-232 값";
  v.url = "url-233 값";
  v.student_url = "student_url-234 값";
  v.category = "category-235 값";
  v.is_shared = true;
  v.share_teachers = true;
  v.share_class = true;
  // One text and not a list, although the name is plural; empty, it is written as an empty text.
  v.target_ids = "target_ids-239 값";
  v.is_own = true;
  v.sort_order = 251;
  return v;
}
// The one record here whose C++ names differ from its keys: DocID is written as doc_id and
// HeadingContext as heading_context. The test values carry the C++ names, so the expected text
// shows each pair side by side, such as "doc_id":"DocID-242 값".
knowledge::RAGSearchResult filled_RAGSearchResult() {
  knowledge::RAGSearchResult v;
  v.DocID = "DocID-242 값";
  v.DocTitle = "DocTitle-243 값";
  v.SourceType = "SourceType-244 값";
  v.DisplayText = "DisplayText-245 값";
  v.HeadingContext = "HeadingContext-246 값";
  // An unset score is written as 0.0, with its decimal point, and stays in the object.
  v.Score = 247.5;
  v.IsSemantic = true;
  return v;
}
// Several members do not start at zero: cores and threads at 1, the processor, memory and disk
// scores at 10 and the grade at 6, while the graphics score starts at 0. The empty case pins these
// defaults, so whoever changes one has to change the expected text with it.
core::AIBenchmark filled_AIBenchmark() {
  core::AIBenchmark v;
  v.hostname = "hostname-249 값";
  v.ip_address = "ip_address-250 값";
  v.cpu_name = "cpu_name-251 값";
  v.cpu_cores = 262;
  v.cpu_threads = 263;
  v.ram_total_gb = 254.5;
  v.ram_free_gb = 255.5;
  v.gpu_name = "gpu_name-256 값";
  v.gpu_memory_mb = 267;
  v.disk_free_gb = 258.5;
  v.mac_address = "mac_address-259 값";
  v.cpu_score = 270;
  v.ram_score = 271;
  v.gpu_score = 272;
  v.disk_score = 273;
  v.grade = 274;
  v.grade_label = "grade_label-265 값";
  v.grade_desc = "grade_desc-266 값";
  v.recomm_model = "recomm_model-267 값";
  // Printers and monitors can be unset, which is written as null and differs from a list. The
  // explicit vector type fills the member with a list of two names.
  v.printers = std::vector<std::string>{"printers-a", "printers-b"};
  v.monitors = std::vector<std::string>{"monitors-a", "monitors-b"};
  return v;
}
// num_cpu starts at 1 and not at 0, so an unset record still reports one processor. The 283 is
// member 273 plus ten.
core::SystemInfo filled_SystemInfo() {
  core::SystemInfo v;
  v.os = "os-270 값";
  v.arch = "arch-271 값";
  v.toolchain_version = "toolchain_version-272 값";
  v.num_cpu = 283;
  return v;
}
// Both keys stay when empty: feedback without a picture has an empty screenshot text, not a
// missing key.
core::FeedbackData filled_FeedbackData() {
  core::FeedbackData v;
  v.screenshot = "screenshot-274 값";
  v.logs = "logs-275 값";
  return v;
}
// A plugin record with no values is written as enabled false, and all its texts stay, icon
// included.
plugins::PluginInfo filled_PluginInfo() {
  plugins::PluginInfo v;
  v.id = "id-276 값";
  v.name = "name-277 값";
  v.group_code = "group_code-278 값";
  v.description = "description-279 값";
  v.enabled = true;
  v.icon = "icon-281 값";
  return v;
}
// file_path and error both go when empty, so a result with nothing set is success false alone. A
// reader must not expect a path just because the object arrived.
documents::DownloadFileResult filled_DownloadFileResult() {
  documents::DownloadFileResult v;
  v.success = true;
  v.file_path = "file_path-283 값";
  v.error = "error-284 값";
  return v;
}
// base64 stays as an empty text on a failure while an empty error goes. The filled case sets both
// at once, which tests the keys and not a state that has to make sense.
documents::GetConvertedPageResult filled_GetConvertedPageResult() {
  documents::GetConvertedPageResult v;
  v.success = true;
  v.base64 = "base64-287 값";
  v.error = "error-288 값";
  return v;
}
// file_name, data and size stay when empty; only error goes. size is a member of its own and not
// worked out from data: the filled case writes 302 beside a short text.
documents::HwpConvertResult filled_HwpConvertResult() {
  documents::HwpConvertResult v;
  v.success = true;
  v.file_name = "file_name-290 값";
  v.data = "data-291 값";
  v.size = 302;
  v.error = "error-293 값";
  return v;
}
// text stays and error goes when empty, so a document without text gives an empty text and can be
// told from a failure by success.
documents::HwpTextResult filled_HwpTextResult() {
  documents::HwpTextResult v;
  v.success = true;
  v.text = "text-295 값";
  v.error = "error-296 값";
  return v;
}
// path is kept here as an empty text when nothing is installed, whereas the Ollama status leaves
// its empty path out. The two must not be read with the same assumption.
documents::HancomAvailability filled_HancomAvailability() {
  documents::HancomAvailability v;
  v.installed = true;
  v.path = "path-298 값";
  v.version = "version-299 값";
  return v;
}
// The two _json members are texts, so their content is written as a quoted string that the reader
// has to parse again. When nothing is found both stay as empty texts, so found has to be tested
// before parsing: an empty text is not valid JSON.
documents::VelmoraDraftResult filled_VelmoraDraftResult() {
  documents::VelmoraDraftResult v;
  v.found = true;
  v.fields_json = "fields_json-301 값";
  v.strokes_json = "strokes_json-302 값";
  return v;
}
// The expected text has a page_count that is not set here: it is written from the length of pages,
// so two pages give 2 and unset pages give 0. The count stands between pages and error.
documents::PdfConvertResult filled_PdfConvertResult() {
  documents::PdfConvertResult v;
  v.success = true;
  v.pdf_base64 = "pdf_base64-304 값";
  // Left unset, this list is written as null and not as [], so a reader has to allow for null even
  // though page_count is then 0.
  v.pages = {"pages-a", "pages-b"};
  v.error = "error-306 값";
  return v;
}
// The same page rules as for the PDF result, without the PDF text: two pages give a page_count of
// 2, and with no pages the list is null and the count 0.
documents::HwpPagesResult filled_HwpPagesResult() {
  documents::HwpPagesResult v;
  v.success = true;
  v.pages = {"pages-a", "pages-b"};
  v.error = "error-309 값";
  return v;
}
// Four texts, all kept when empty. The full draft record below has these keys too, plus strokes,
// target users, the original file name and the page images.
documents::DraftListItem filled_DraftListItem() {
  documents::DraftListItem v;
  v.id = "id-310 값";
  v.title = "title-311 값";
  v.fields_json = "fields_json-312 값";
  v.updated_at = "updated_at-313 값";
  return v;
}
// All the texts stay when empty and the image list becomes null, so an empty draft still writes
// its eight keys. target_users_json, like the fields and strokes, is a text and not nested JSON.
documents::LocalDraftMeta filled_LocalDraftMeta() {
  documents::LocalDraftMeta v;
  v.id = "id-314 값";
  v.title = "title-315 값";
  v.fields_json = "fields_json-316 값";
  v.strokes_json = "strokes_json-317 값";
  v.target_users_json = "target_users_json-318 값";
  v.original_file_name = "original_file_name-319 값";
  v.updated_at = "updated_at-320 값";
  // The only member here that is not a text; unset it is null, and once set it is written as an
  // array in the given order.
  v.page_images_base64 = std::vector<std::string>{"page_images_base64-a", "page_images_base64-b"};
  return v;
}
// Success carries no other information: with no error the object is just the success key.
documents::FillHwpTemplateResult filled_FillHwpTemplateResult() {
  documents::FillHwpTemplateResult v;
  v.success = true;
  v.error = "error-323 값";
  return v;
}
// Both lists are null when unset, while text and error disappear when empty. Unlike the PDF and
// page results, this record writes no page_count, so a reader has to take the length of pages and
// allow for null.
documents::LocalHwpInfo filled_LocalHwpInfo() {
  documents::LocalHwpInfo v;
  v.success = true;
  v.pages = {"pages-a", "pages-b"};
  v.extracted = {"extracted-a", "extracted-b"};
  v.text = "text-327 값";
  v.error = "error-328 값";
  return v;
}
// id, file_name, content_type and size stay when empty; url and error go. A reader can test for
// the url key to see whether an address was given, and must not do the same with id.
documents::UploadFileResult filled_UploadFileResult() {
  documents::UploadFileResult v;
  v.success = true;
  v.id = "id-330 값";
  v.file_name = "file_name-331 값";
  v.content_type = "content_type-332 값";
  v.size = 343;
  v.url = "url-334 값";
  v.error = "error-335 값";
  return v;
}
// Writes the same keys in the same order as the HWP conversion result, with the same rule that
// only an empty error is left out, so a reader can treat the two alike.
documents::OfficeConvertResult filled_OfficeConvertResult() {
  documents::OfficeConvertResult v;
  v.success = true;
  v.file_name = "file_name-338 값";
  v.data = "data-339 값";
  v.size = 350;
  v.error = "error-341 값";
  return v;
}
// Two flags and no texts, so there is no running number to tell them apart. Both are written when
// false, which lets a reader distinguish "not there" from "not reported".
documents::OfficeStatus filled_OfficeStatus() {
  documents::OfficeStatus v;
  v.excel = true;
  v.powerpoint = true;
  return v;
}
// Has the same keys and the same rules as the HWP text result: text stays when empty and error
// goes.
documents::ConvertToMarkdownResult filled_ConvertToMarkdownResult() {
  documents::ConvertToMarkdownResult v;
  v.success = true;
  v.text = "text-345 값";
  v.error = "error-346 값";
  return v;
}

// The record read from `text` and written again, or the reading's failure.
template <typename T>
std::string readBack(const std::string& text) {
  // The text goes through the record and back, so the result shows what the record kept: unknown
  // keys are gone and defaults are filled in or left out by the writing rules.
  try {
    return base::dumpJson(base::Json(base::parseJsonOrThrow(text).get<T>()));
  } catch (const base::Json::exception& e) {
    // Turns a refusal into text that the tables can compare like any other result. Only JSON
    // exceptions are caught; another exception leaves the function and fails the whole test, with
    // no case name.
    return std::string("refused: ") + base::parserErrorText(e);
  }
}

// One comparison. The text in written is worked out while the table is being built, before
// anything is compared, so an exception that escapes there ends the test before its first case.
struct Case {
  // The record's type and the kind of input, such as "Student/empty"; it is printed when the case
  // fails, since the line number alone points at the shared loop.
  const char* name;
  std::string written;
  const char* expected;
};

void expectAll(const std::vector<Case>& cases) {
  // EXPECT and not ASSERT, so one run reports all the records that differ and does not stop at the
  // first. Comparing a std::string with a C string compares the characters, not the addresses.
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

// Each type in the table has a filled and an empty case. The filled one fixes key names, key order
// and where each value goes; the empty one fixes the defaults and which keys vanish. Whether an
// unset value is left out, null, [] or an empty text is chosen member by member, so it has to be
// looked up here and not guessed from a similar record.
TEST(RecordJson, EveryRecordWritesTheKeysItAlwaysHas) {
  // The texts are compared character by character, so spacing and key order count as much as
  // values. Raw strings with the json delimiter let the quotes stand unescaped. A new record needs
  // a filling function above and two rows here; a new member changes both rows of its record
  // unless it is left out when empty.
  expectAll({
      {"OllamaStatus/filled", base::dumpJson(base::Json(filled_OllamaStatus())), R"json({"installed":true,"running":true,"path":"path-3 값","error":"error-4 값"})json"},
      {"OllamaStatus/empty", base::dumpJson(base::Json(ai::OllamaStatus{})), R"json({"installed":false,"running":false})json"},
      {"PullModelResult/filled", base::dumpJson(base::Json(filled_PullModelResult())), R"json({"success":true,"model":"model-6 값","error":"error-7 값"})json"},
      {"PullModelResult/empty", base::dumpJson(base::Json(ai::PullModelResult{})), R"json({"success":false,"model":""})json"},
      {"AILog/filled", base::dumpJson(base::Json(filled_AILog())), R"json({"id":"id-8 값","prompt_type":"prompt_type-9 값","input_data":"input_data-10 값","generated_content":"generated_content-11 값","created_at":"created_at-12 값"})json"},
      {"AILog/empty", base::dumpJson(base::Json(ai::AILog{})), R"json({"id":"","prompt_type":"","input_data":"","generated_content":"","created_at":""})json"},
      {"LocalModelInfo/filled", base::dumpJson(base::Json(filled_LocalModelInfo())), R"json({"name":"name-13 값","size":24,"modified_at":"modified_at-15 값"})json"},
      {"LocalModelInfo/empty", base::dumpJson(base::Json(ai::LocalModelInfo{})), R"json({"name":"","size":0,"modified_at":""})json"},
      {"DerezorClass/filled", base::dumpJson(base::Json(filled_DerezorClass())), R"json({"class_num":28,"grade":27,"id":"id-16 값","label":"label-21 값","role":"role-19 값","school_year":30})json"},
      {"DerezorClass/empty", base::dumpJson(base::Json(records::DerezorClass{})), R"json({"class_num":0,"grade":0,"id":"","label":"","role":"","school_year":0})json"},
      {"Student/filled", base::dumpJson(base::Json(filled_Student())), R"json({"class_num":36,"gender":"gender-27 값","grade":35,"id":"id-22 값","is_active":true,"name":"name-24 값","number":33,"parent_consent_code":"parent_consent_code-30 값","parent_phone":"parent_phone-28 값","parent_phone2":"parent_phone2-29 값"})json"},
      {"Student/empty", base::dumpJson(base::Json(records::Student{})), R"json({"class_num":0,"gender":"","grade":0,"id":"","is_active":false,"name":"","number":0,"parent_consent_code":"","parent_phone":"","parent_phone2":""})json"},
      {"BackupResult/filled", base::dumpJson(base::Json(filled_BackupResult())), R"json({"batch_id":"batch_id-32 값","count":43})json"},
      {"BackupResult/empty", base::dumpJson(base::Json(records::BackupResult{})), R"json({"batch_id":"","count":0})json"},
      {"LocalStudentBackupBatch/filled", base::dumpJson(base::Json(filled_LocalStudentBackupBatch())), R"json({"batch_id":"batch_id-34 값","reason":"reason-35 값","backed_up_at":"backed_up_at-36 값","student_count":47,"classes":"classes-38 값"})json"},
      {"LocalStudentBackupBatch/empty", base::dumpJson(base::Json(records::LocalStudentBackupBatch{})), R"json({"batch_id":"","reason":"","backed_up_at":"","student_count":0,"classes":""})json"},
      {"CounselingRecord/filled", base::dumpJson(base::Json(filled_CounselingRecord())), R"json({"id":"id-39 값","student_id":"student_id-40 값","date":"date-41 값","type":"type-42 값","content":"content-43 값","created_at":"created_at-44 값"})json"},
      {"CounselingRecord/empty", base::dumpJson(base::Json(records::CounselingRecord{})), R"json({"id":"","student_id":"","date":"","type":"","content":"","created_at":""})json"},
      {"EvalRecord/filled", base::dumpJson(base::Json(filled_EvalRecord())), R"json({"id":"id-45 값","student_id":"student_id-46 값","subject":"subject-47 값","evaluation_type":"evaluation_type-48 값","score":59,"grade":"grade-50 값","feedback":"feedback-51 값","created_at":"created_at-52 값"})json"},
      {"EvalRecord/empty", base::dumpJson(base::Json(records::EvalRecord{})), R"json({"id":"","student_id":"","subject":"","evaluation_type":"","score":0,"grade":"","feedback":"","created_at":""})json"},
      {"OpinionRecord/filled", base::dumpJson(base::Json(filled_OpinionRecord())), R"json({"id":"id-53 값","student_id":"student_id-54 값","content":"content-55 값","created_at":"created_at-56 값"})json"},
      {"OpinionRecord/empty", base::dumpJson(base::Json(records::OpinionRecord{})), R"json({"id":"","student_id":"","content":"","created_at":""})json"},
      {"ChecklistItem/filled", base::dumpJson(base::Json(filled_ChecklistItem())), R"json({"text":"text-57 값","done":true})json"},
      {"ChecklistItem/empty", base::dumpJson(base::Json(records::ChecklistItem{})), R"json({"text":"","done":false})json"},
      {"TodoItem/filled", base::dumpJson(base::Json(filled_TodoItem())), R"json({"id":"id-59 값","title":"title-60 값","description":"description-61 값","scope":"scope-62 값","priority":73,"is_completed":true,"due_date":"due_date-65 값","created_at":"created_at-66 값","checklist":"checklist-67 값"})json"},
      {"TodoItem/empty", base::dumpJson(base::Json(records::TodoItem{})), R"json({"id":"","title":"","description":"","scope":"","priority":0,"is_completed":false,"created_at":"","checklist":""})json"},
      {"CurriculumStandard/filled", base::dumpJson(base::Json(filled_CurriculumStandard())), R"json({"achievement_code":"achievement_code-68 값","version_id":"version_id-69 값","subject":"subject-70 값","grade_band":"grade_band-71 값","area_name":"area_name-72 값","content":"content-73 값"})json"},
      {"CurriculumStandard/empty", base::dumpJson(base::Json(records::CurriculumStandard{})), R"json({"achievement_code":"","version_id":"","subject":"","grade_band":"","area_name":"","content":""})json"},
      {"CurriculumVersion/filled", base::dumpJson(base::Json(filled_CurriculumVersion())), R"json({"id":"id-74 값","revision":"revision-75 값","applies_grade_years":"applies_grade_years-76 값","notice_date":"notice_date-77 값","source_url":"source_url-78 값","created_at":"created_at-79 값"})json"},
      {"CurriculumVersion/empty", base::dumpJson(base::Json(records::CurriculumVersion{})), R"json({"id":"","revision":"","applies_grade_years":"","notice_date":"","source_url":"","created_at":""})json"},
      {"AttendanceRecord/filled", base::dumpJson(base::Json(filled_AttendanceRecord())), R"json({"id":"id-80 값","student_id":"student_id-81 값","date":"date-82 값","absence_type":"absence_type-83 값","remark":"remark-84 값","counted_days":85.5,"has_app":true,"has_report":true,"has_abs_report":true,"created_at":"created_at-89 값"})json"},
      {"AttendanceRecord/empty", base::dumpJson(base::Json(records::AttendanceRecord{})), R"json({"id":"","student_id":"","date":"","absence_type":"","remark":"","counted_days":1.0,"has_app":false,"has_report":false,"has_abs_report":false,"created_at":""})json"},
      {"BasicAPIResponse/filled", base::dumpJson(base::Json(filled_BasicAPIResponse())), R"json({"ok":true,"message":"message-91 값","error":"error-92 값"})json"},
      {"BasicAPIResponse/empty", base::dumpJson(base::Json(session::BasicAPIResponse{})), R"json({"ok":false})json"},
      {"PersonalSignupProfileRequest/filled", base::dumpJson(base::Json(filled_PersonalSignupProfileRequest())), R"json({"email":"email-93 값","password":"password-94 값","name":"name-95 값","phone":"phone-96 값","school_name":"school_name-97 값","school_code":"school_code-98 값","school_address":"school_address-99 값","school_region":"school_region-100 값","department":"department-101 값","task_name":"task_name-102 값","grade":113,"class_num":114,"privacy_consent":true})json"},
      {"PersonalSignupProfileRequest/empty", base::dumpJson(base::Json(session::PersonalSignupProfileRequest{})), R"json({"email":"","password":"","name":"","phone":"","privacy_consent":false})json"},
      {"PersonalAuthResult/filled", base::dumpJson(base::Json(filled_PersonalAuthResult())), R"json({"success":true,"error":"error-117 값","token":"token-118 값","email":"email-106 값","name":"name-107 값","school_name":"school_name-108 값","school_code":"school_code-109 값","school_address":"school_address-110 값","school_region":"school_region-111 값","department":"department-112 값","task_name":"task_name-113 값","grade":124,"class_num":125,"needs_verification":true,"message":"message-121 값"})json"},
      {"PersonalAuthResult/empty", base::dumpJson(base::Json(session::PersonalAuthResult{})), R"json({"success":false})json"},
      {"PersonalSimpleResult/filled", base::dumpJson(base::Json(filled_PersonalSimpleResult())), R"json({"success":true,"error":"error-123 값","message":"message-124 값"})json"},
      {"PersonalSimpleResult/empty", base::dumpJson(base::Json(session::PersonalSimpleResult{})), R"json({"success":false})json"},
      {"PersonalMe/filled", base::dumpJson(base::Json(filled_PersonalMe())), R"json({"success":true,"error":"error-126 값","email":"email-106 값","name":"name-107 값","school_name":"school_name-108 값","school_code":"school_code-109 값","school_address":"school_address-110 값","school_region":"school_region-111 값","department":"department-112 값","task_name":"task_name-113 값","grade":124,"class_num":125})json"},
      {"PersonalMe/empty", base::dumpJson(base::Json(session::PersonalMe{})), R"json({"success":false})json"},
      {"PersonalProfile/filled", base::dumpJson(base::Json(filled_PersonalProfile())), R"json({"login_id":"login_id-128 값","name":"name-129 값","phone":"phone-130 값","school_name":"school_name-131 값","school_code":"school_code-132 값","school_address":"school_address-133 값","school_region":"school_region-134 값","email":"email-135 값","department":"department-136 값","task_name":"task_name-137 값","position":"position-138 값","grade":149,"class_num":150,"avatar_base64":"avatar_base64-141 값","password":"password-142 값","password_hash":"password_hash-143 값"})json"},
      {"PersonalProfile/empty", base::dumpJson(base::Json(session::PersonalProfile{})), R"json({"name":""})json"},
      {"PersonalSession/filled", base::dumpJson(base::Json(filled_PersonalSession())), R"json({"token":"token-144 값","email":"email-145 값","name":"name-146 값"})json"},
      {"PersonalSession/empty", base::dumpJson(base::Json(session::PersonalSession{})), R"json({})json"},
      {"clientActionStatus/filled", base::dumpJson(base::Json(filled_clientActionStatus())), R"json({"mode":"mode-147 값","manifest":"manifest-148 값","message":"message-149 값"})json"},
      {"clientActionStatus/empty", base::dumpJson(base::Json(session::clientActionStatus{})), R"json({"mode":""})json"},
      {"systemStatusResponse/filled", base::dumpJson(base::Json(filled_systemStatusResponse())), R"json({"status":"status-150 값","role":"role-151 값","service":"service-152 값","server_version":"server_version-153 값","min_client_versions":{"a":"1","b":"2"},"client_action":{"a":{"mode":"mode"},"z":{"mode":"mode-147 값","manifest":"manifest-148 값","message":"message-149 값"}},"active_endpoints_version":166,"time":"time-157 값"})json"},
      {"systemStatusResponse/empty", base::dumpJson(base::Json(session::systemStatusResponse{})), R"json({"status":"","role":"","service":"","server_version":"","min_client_versions":null,"client_action":null,"active_endpoints_version":0,"time":""})json"},
      {"LoginResult/filled", base::dumpJson(base::Json(filled_LoginResult())), R"json({"success":true,"token":"token-159 값","refresh_token":"refresh_token-160 값","user_id":"user_id-161 값","user_name":"user_name-162 값","user_role":"user_role-163 값","school_name":"school_name-164 값","department":"department-165 값","task_name":"task_name-166 값","position":"position-167 값","class_phone":"class_phone-168 값","grade":179,"class_num":180,"school_code":"school_code-171 값","error":"error-172 값","is_offline":true})json"},
      {"LoginResult/empty", base::dumpJson(base::Json(session::LoginResult{})), R"json({"success":false,"token":"","refresh_token":"","user_id":"","user_name":"","user_role":"","school_name":"","department":"","task_name":"","position":"","class_phone":"","grade":0,"class_num":0})json"},
      {"RegisterRequest/filled", base::dumpJson(base::Json(filled_RegisterRequest())), R"json({"school_code":"school_code-174 값","school_name":"school_name-175 값","name":"name-176 값","login_id":"login_id-177 값","phone":"phone-178 값","email":"email-179 값","password":"password-180 값","role":"role-181 값","class_phone":"class_phone-182 값","department":"department-183 값","task_name":"task_name-184 값","position":"position-185 값","grade":196,"class_num":197})json"},
      {"RegisterRequest/empty", base::dumpJson(base::Json(session::RegisterRequest{})), R"json({"school_code":"","school_name":"","name":"","phone":"","password":"","role":""})json"},
      {"EndpointsSet/filled", base::dumpJson(base::Json(filled_EndpointsSet())), R"json({"sync":"sync-188 값","admin":"admin-189 값","update":"update-190 값","student_web":"student_web-191 값"})json"},
      {"EndpointsSet/empty", base::dumpJson(base::Json(session::EndpointsSet{})), R"json({"sync":"","admin":"","update":"","student_web":""})json"},
      {"EndpointMetadata/filled", base::dumpJson(base::Json(filled_EndpointMetadata())), R"json({"version":202,"updated_at":"updated_at-193 값","endpoints":{"sync":"sync-188 값","admin":"admin-189 값","update":"update-190 값","student_web":"student_web-191 값"},"ttl_seconds":205,"min_client":{"k":"v"}})json"},
      {"EndpointMetadata/empty", base::dumpJson(base::Json(session::EndpointMetadata{})), R"json({"version":0,"updated_at":"","endpoints":{"sync":"","admin":"","update":"","student_web":""},"ttl_seconds":0,"min_client":null})json"},
      {"SchoolResult/filled", base::dumpJson(base::Json(filled_SchoolResult())), R"json({"name":"name-197 값","code":"code-198 값","address":"address-199 값","region":"region-200 값"})json"},
      {"SchoolResult/empty", base::dumpJson(base::Json(session::SchoolResult{})), R"json({"name":"","code":"","address":"","region":""})json"},
      {"KnowledgeDocUser/filled", base::dumpJson(base::Json(filled_KnowledgeDocUser())), R"json({"name":"name-201 값","grade":212,"class_num":213})json"},
      {"KnowledgeDocUser/empty", base::dumpJson(base::Json(knowledge::KnowledgeDocUser{})), R"json({"name":"","grade":0,"class_num":0})json"},
      {"KnowledgeDoc/filled", base::dumpJson(base::Json(filled_KnowledgeDoc())), R"json({"id":"id-204 값","title":"title-205 값","source_type":"source_type-206 값","original_filename":"original_filename-207 값","file_url":"file_url-208 값","markdown_content":"markdown_content-209 값","created_at":"created_at-210 값","user":{"name":"name-201 값","grade":212,"class_num":213}})json"},
      {"KnowledgeDoc/empty", base::dumpJson(base::Json(knowledge::KnowledgeDoc{})), R"json({"id":"","title":"","source_type":"","original_filename":"","file_url":"","markdown_content":"","created_at":""})json"},
      {"WikiPage/filled", base::dumpJson(base::Json(filled_WikiPage())), R"json({"id":"id-212 값","topic":"topic-213 값","content":"content-214 값","source_doc_ids":["source_doc_ids-a","source_doc_ids-b"],"synth_model":"synth_model-216 값","created_at":"created_at-217 값","updated_at":"updated_at-218 값"})json"},
      {"WikiPage/empty", base::dumpJson(base::Json(knowledge::WikiPage{})), R"json({"id":"","topic":"","content":"","source_doc_ids":[],"synth_model":"","created_at":"","updated_at":""})json"},
      {"WikiPageSummary/filled", base::dumpJson(base::Json(filled_WikiPageSummary())), R"json({"id":"id-219 값","topic":"topic-220 값","source_doc_ids":["source_doc_ids-a","source_doc_ids-b"],"synth_model":"synth_model-222 값","updated_at":"updated_at-223 값"})json"},
      {"WikiPageSummary/empty", base::dumpJson(base::Json(knowledge::WikiPageSummary{})), R"json({"id":"","topic":"","source_doc_ids":[],"synth_model":"","updated_at":""})json"},
      {"OntologyGraph/filled", base::dumpJson(base::Json(filled_OntologyGraph())), R"json({"nodes":[{"id":"id-224 값","wiki_id":"wiki_id-225 값"},{"id":"","wiki_id":""}],"links":[{"source":"source-226 값","target":"target-227 값","label":"label-228 값"},{"source":"","target":"","label":""}]})json"},
      {"OntologyGraph/empty", base::dumpJson(base::Json(knowledge::OntologyGraph{})), R"json({"nodes":[],"links":[]})json"},
      {"Bookmark/filled", base::dumpJson(base::Json(filled_Bookmark())), R"json({"id":"id-231 값","title":"title-232 값","url":"url-233 값","student_url":"student_url-234 값","category":"category-235 값","is_shared":true,"share_teachers":true,"share_class":true,"target_ids":"target_ids-239 값","is_own":true,"sort_order":251})json"},
      {"Bookmark/empty", base::dumpJson(base::Json(knowledge::Bookmark{})), R"json({"id":"","title":"","url":"","student_url":"","category":"","is_shared":false,"share_teachers":false,"share_class":false,"target_ids":"","is_own":false,"sort_order":0})json"},
      {"RAGSearchResult/filled", base::dumpJson(base::Json(filled_RAGSearchResult())), R"json({"doc_id":"DocID-242 값","doc_title":"DocTitle-243 값","source_type":"SourceType-244 값","display_text":"DisplayText-245 값","heading_context":"HeadingContext-246 값","score":247.5,"is_semantic":true})json"},
      {"RAGSearchResult/empty", base::dumpJson(base::Json(knowledge::RAGSearchResult{})), R"json({"doc_id":"","doc_title":"","source_type":"","display_text":"","heading_context":"","score":0.0,"is_semantic":false})json"},
      {"AIBenchmark/filled", base::dumpJson(base::Json(filled_AIBenchmark())), R"json({"hostname":"hostname-249 값","ip_address":"ip_address-250 값","cpu_name":"cpu_name-251 값","cpu_cores":262,"cpu_threads":263,"ram_total_gb":254.5,"ram_free_gb":255.5,"gpu_name":"gpu_name-256 값","gpu_memory_mb":267,"disk_free_gb":258.5,"mac_address":"mac_address-259 값","cpu_score":270,"ram_score":271,"gpu_score":272,"disk_score":273,"grade":274,"grade_label":"grade_label-265 값","grade_desc":"grade_desc-266 값","recomm_model":"recomm_model-267 값","printers":["printers-a","printers-b"],"monitors":["monitors-a","monitors-b"]})json"},
      {"AIBenchmark/empty", base::dumpJson(base::Json(core::AIBenchmark{})), R"json({"hostname":"","ip_address":"","cpu_name":"","cpu_cores":1,"cpu_threads":1,"ram_total_gb":0.0,"ram_free_gb":0.0,"gpu_name":"","gpu_memory_mb":0,"disk_free_gb":0.0,"mac_address":"","cpu_score":10,"ram_score":10,"gpu_score":0,"disk_score":10,"grade":6,"grade_label":"","grade_desc":"","recomm_model":"","printers":null,"monitors":null})json"},
      {"SystemInfo/filled", base::dumpJson(base::Json(filled_SystemInfo())), R"json({"os":"os-270 값","arch":"arch-271 값","toolchain_version":"toolchain_version-272 값","num_cpu":283})json"},
      {"SystemInfo/empty", base::dumpJson(base::Json(core::SystemInfo{})), R"json({"os":"","arch":"","toolchain_version":"","num_cpu":1})json"},
      {"FeedbackData/filled", base::dumpJson(base::Json(filled_FeedbackData())), R"json({"screenshot":"screenshot-274 값","logs":"logs-275 값"})json"},
      {"FeedbackData/empty", base::dumpJson(base::Json(core::FeedbackData{})), R"json({"screenshot":"","logs":""})json"},
      {"PluginInfo/filled", base::dumpJson(base::Json(filled_PluginInfo())), R"json({"id":"id-276 값","name":"name-277 값","group_code":"group_code-278 값","description":"description-279 값","enabled":true,"icon":"icon-281 값"})json"},
      {"PluginInfo/empty", base::dumpJson(base::Json(plugins::PluginInfo{})), R"json({"id":"","name":"","group_code":"","description":"","enabled":false,"icon":""})json"},
      {"DownloadFileResult/filled", base::dumpJson(base::Json(filled_DownloadFileResult())), R"json({"success":true,"file_path":"file_path-283 값","error":"error-284 값"})json"},
      {"DownloadFileResult/empty", base::dumpJson(base::Json(documents::DownloadFileResult{})), R"json({"success":false})json"},
      {"GetConvertedPageResult/filled", base::dumpJson(base::Json(filled_GetConvertedPageResult())), R"json({"success":true,"base64":"base64-287 값","error":"error-288 값"})json"},
      {"GetConvertedPageResult/empty", base::dumpJson(base::Json(documents::GetConvertedPageResult{})), R"json({"success":false,"base64":""})json"},
      {"HwpConvertResult/filled", base::dumpJson(base::Json(filled_HwpConvertResult())), R"json({"success":true,"file_name":"file_name-290 값","data":"data-291 값","size":302,"error":"error-293 값"})json"},
      {"HwpConvertResult/empty", base::dumpJson(base::Json(documents::HwpConvertResult{})), R"json({"success":false,"file_name":"","data":"","size":0})json"},
      {"HwpTextResult/filled", base::dumpJson(base::Json(filled_HwpTextResult())), R"json({"success":true,"text":"text-295 값","error":"error-296 값"})json"},
      {"HwpTextResult/empty", base::dumpJson(base::Json(documents::HwpTextResult{})), R"json({"success":false,"text":""})json"},
      {"HancomAvailability/filled", base::dumpJson(base::Json(filled_HancomAvailability())), R"json({"installed":true,"path":"path-298 값","version":"version-299 값"})json"},
      {"HancomAvailability/empty", base::dumpJson(base::Json(documents::HancomAvailability{})), R"json({"installed":false,"path":"","version":""})json"},
      {"VelmoraDraftResult/filled", base::dumpJson(base::Json(filled_VelmoraDraftResult())), R"json({"found":true,"fields_json":"fields_json-301 값","strokes_json":"strokes_json-302 값"})json"},
      {"VelmoraDraftResult/empty", base::dumpJson(base::Json(documents::VelmoraDraftResult{})), R"json({"found":false,"fields_json":"","strokes_json":""})json"},
      {"PdfConvertResult/filled", base::dumpJson(base::Json(filled_PdfConvertResult())), R"json({"success":true,"pdf_base64":"pdf_base64-304 값","pages":["pages-a","pages-b"],"page_count":2,"error":"error-306 값"})json"},
      {"PdfConvertResult/empty", base::dumpJson(base::Json(documents::PdfConvertResult{})), R"json({"success":false,"pdf_base64":"","pages":null,"page_count":0})json"},
      {"HwpPagesResult/filled", base::dumpJson(base::Json(filled_HwpPagesResult())), R"json({"success":true,"pages":["pages-a","pages-b"],"page_count":2,"error":"error-309 값"})json"},
      {"HwpPagesResult/empty", base::dumpJson(base::Json(documents::HwpPagesResult{})), R"json({"success":false,"pages":null,"page_count":0})json"},
      {"DraftListItem/filled", base::dumpJson(base::Json(filled_DraftListItem())), R"json({"id":"id-310 값","title":"title-311 값","fields_json":"fields_json-312 값","updated_at":"updated_at-313 값"})json"},
      {"DraftListItem/empty", base::dumpJson(base::Json(documents::DraftListItem{})), R"json({"id":"","title":"","fields_json":"","updated_at":""})json"},
      {"LocalDraftMeta/filled", base::dumpJson(base::Json(filled_LocalDraftMeta())), R"json({"id":"id-314 값","title":"title-315 값","fields_json":"fields_json-316 값","strokes_json":"strokes_json-317 값","target_users_json":"target_users_json-318 값","original_file_name":"original_file_name-319 값","updated_at":"updated_at-320 값","page_images_base64":["page_images_base64-a","page_images_base64-b"]})json"},
      {"LocalDraftMeta/empty", base::dumpJson(base::Json(documents::LocalDraftMeta{})), R"json({"id":"","title":"","fields_json":"","strokes_json":"","target_users_json":"","original_file_name":"","updated_at":"","page_images_base64":null})json"},
      {"FillHwpTemplateResult/filled", base::dumpJson(base::Json(filled_FillHwpTemplateResult())), R"json({"success":true,"error":"error-323 값"})json"},
      {"FillHwpTemplateResult/empty", base::dumpJson(base::Json(documents::FillHwpTemplateResult{})), R"json({"success":false})json"},
      {"LocalHwpInfo/filled", base::dumpJson(base::Json(filled_LocalHwpInfo())), R"json({"success":true,"pages":["pages-a","pages-b"],"extracted":["extracted-a","extracted-b"],"text":"text-327 값","error":"error-328 값"})json"},
      {"LocalHwpInfo/empty", base::dumpJson(base::Json(documents::LocalHwpInfo{})), R"json({"success":false,"pages":null,"extracted":null})json"},
      {"UploadFileResult/filled", base::dumpJson(base::Json(filled_UploadFileResult())), R"json({"success":true,"id":"id-330 값","file_name":"file_name-331 값","content_type":"content_type-332 값","size":343,"url":"url-334 값","error":"error-335 값"})json"},
      {"UploadFileResult/empty", base::dumpJson(base::Json(documents::UploadFileResult{})), R"json({"success":false,"id":"","file_name":"","content_type":"","size":0})json"},
      {"OfficeConvertResult/filled", base::dumpJson(base::Json(filled_OfficeConvertResult())), R"json({"success":true,"file_name":"file_name-338 값","data":"data-339 값","size":350,"error":"error-341 값"})json"},
      {"OfficeConvertResult/empty", base::dumpJson(base::Json(documents::OfficeConvertResult{})), R"json({"success":false,"file_name":"","data":"","size":0})json"},
      {"OfficeStatus/filled", base::dumpJson(base::Json(filled_OfficeStatus())), R"json({"excel":true,"powerpoint":true})json"},
      {"OfficeStatus/empty", base::dumpJson(base::Json(documents::OfficeStatus{})), R"json({"excel":false,"powerpoint":false})json"},
      {"ConvertToMarkdownResult/filled", base::dumpJson(base::Json(filled_ConvertToMarkdownResult())), R"json({"success":true,"text":"text-345 값","error":"error-346 값"})json"},
      {"ConvertToMarkdownResult/empty", base::dumpJson(base::Json(documents::ConvertToMarkdownResult{})), R"json({"success":false,"text":""})json"},
  });
}

// The records read from the page follow two policies. The registration request is strict:
// {"grade": "3"} and {"class_num": 2.5} are refused with the key's name, and {"name": 5} and [1]
// with the type that was expected. The signup request, the profile and the session are lenient: a
// wrong type gives the default, 2.5 becomes 2, and an array gives an empty record.
TEST(RecordJson, RecordsThePageSendsReadAsBefore) {
  // Some odd input is accepted under both policies: 3.0 is read as the whole number 3, and null
  // counts as not given, so name falls back to an empty text and class_num to 0, which is then
  // left out. The session has no grade or class_num member, so those keys are ignored, and the
  // same input leaves only its email. The filled cases show that a complete record comes back
  // unchanged.
  expectAll({
      {"RegisterRequest/filled", readBack<session::RegisterRequest>(base::dumpJson(base::Json(filled_RegisterRequest()))), R"json({"school_code":"school_code-174 값","school_name":"school_name-175 값","name":"name-176 값","login_id":"login_id-177 값","phone":"phone-178 값","email":"email-179 값","password":"password-180 값","role":"role-181 값","class_phone":"class_phone-182 값","department":"department-183 값","task_name":"task_name-184 값","position":"position-185 값","grade":196,"class_num":197})json"},
      {"RegisterRequest/whole_float_and_null", readBack<session::RegisterRequest>(R"json({"grade": 3.0, "class_num": null, "name": null, "email": "e@x"})json"), R"json({"school_code":"","school_name":"","name":"","phone":"","email":"e@x","password":"","role":"","grade":3})json"},
      {"RegisterRequest/text_for_a_number", readBack<session::RegisterRequest>(R"json({"grade": "3"})json"), R"json(refused: grade must be a whole number)json"},
      {"RegisterRequest/number_for_text", readBack<session::RegisterRequest>(R"json({"name": 5})json"), R"json(refused: type must be string, but is number)json"},
      {"RegisterRequest/fraction", readBack<session::RegisterRequest>(R"json({"class_num": 2.5})json"), R"json(refused: class_num must be a whole number)json"},
      {"RegisterRequest/not_an_object", readBack<session::RegisterRequest>(R"json([1])json"), R"json(refused: type must be object, but is array)json"},
      {"PersonalSignupProfileRequest/filled", readBack<session::PersonalSignupProfileRequest>(base::dumpJson(base::Json(filled_PersonalSignupProfileRequest()))), R"json({"email":"email-93 값","password":"password-94 값","name":"name-95 값","phone":"phone-96 값","school_name":"school_name-97 값","school_code":"school_code-98 값","school_address":"school_address-99 값","school_region":"school_region-100 값","department":"department-101 값","task_name":"task_name-102 값","grade":113,"class_num":114,"privacy_consent":true})json"},
      {"PersonalSignupProfileRequest/whole_float_and_null", readBack<session::PersonalSignupProfileRequest>(R"json({"grade": 3.0, "class_num": null, "name": null, "email": "e@x"})json"), R"json({"email":"e@x","password":"","name":"","phone":"","grade":3,"privacy_consent":false})json"},
      {"PersonalSignupProfileRequest/text_for_a_number", readBack<session::PersonalSignupProfileRequest>(R"json({"grade": "3"})json"), R"json({"email":"","password":"","name":"","phone":"","privacy_consent":false})json"},
      {"PersonalSignupProfileRequest/number_for_text", readBack<session::PersonalSignupProfileRequest>(R"json({"name": 5})json"), R"json({"email":"","password":"","name":"","phone":"","privacy_consent":false})json"},
      {"PersonalSignupProfileRequest/fraction", readBack<session::PersonalSignupProfileRequest>(R"json({"class_num": 2.5})json"), R"json({"email":"","password":"","name":"","phone":"","class_num":2,"privacy_consent":false})json"},
      {"PersonalSignupProfileRequest/not_an_object", readBack<session::PersonalSignupProfileRequest>(R"json([1])json"), R"json({"email":"","password":"","name":"","phone":"","privacy_consent":false})json"},
      {"PersonalProfile/filled", readBack<session::PersonalProfile>(base::dumpJson(base::Json(filled_PersonalProfile()))), R"json({"login_id":"login_id-128 값","name":"name-129 값","phone":"phone-130 값","school_name":"school_name-131 값","school_code":"school_code-132 값","school_address":"school_address-133 값","school_region":"school_region-134 값","email":"email-135 값","department":"department-136 값","task_name":"task_name-137 값","position":"position-138 값","grade":149,"class_num":150,"avatar_base64":"avatar_base64-141 값","password":"password-142 값","password_hash":"password_hash-143 값"})json"},
      {"PersonalProfile/whole_float_and_null", readBack<session::PersonalProfile>(R"json({"grade": 3.0, "class_num": null, "name": null, "email": "e@x"})json"), R"json({"name":"","email":"e@x","grade":3})json"},
      {"PersonalProfile/text_for_a_number", readBack<session::PersonalProfile>(R"json({"grade": "3"})json"), R"json({"name":""})json"},
      {"PersonalProfile/number_for_text", readBack<session::PersonalProfile>(R"json({"name": 5})json"), R"json({"name":""})json"},
      {"PersonalProfile/fraction", readBack<session::PersonalProfile>(R"json({"class_num": 2.5})json"), R"json({"name":"","class_num":2})json"},
      {"PersonalProfile/not_an_object", readBack<session::PersonalProfile>(R"json([1])json"), R"json({"name":""})json"},
      {"PersonalSession/filled", readBack<session::PersonalSession>(base::dumpJson(base::Json(filled_PersonalSession()))), R"json({"token":"token-144 값","email":"email-145 값","name":"name-146 값"})json"},
      {"PersonalSession/whole_float_and_null", readBack<session::PersonalSession>(R"json({"grade": 3.0, "class_num": null, "name": null, "email": "e@x"})json"), R"json({"email":"e@x"})json"},
      {"PersonalSession/text_for_a_number", readBack<session::PersonalSession>(R"json({"grade": "3"})json"), R"json({})json"},
      {"PersonalSession/number_for_text", readBack<session::PersonalSession>(R"json({"name": 5})json"), R"json({})json"},
      {"PersonalSession/fraction", readBack<session::PersonalSession>(R"json({"class_num": 2.5})json"), R"json({})json"},
      {"PersonalSession/not_an_object", readBack<session::PersonalSession>(R"json([1])json"), R"json({})json"},
  });
}

}  // namespace
}  // namespace kestrowan::app
