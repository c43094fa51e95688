/*
 * Sends PIN reset and removal requests to the sync server and turns each failure into an OpError.
 * Both public calls differ in path alone and share one blocking POST, which reads the school code
 * and token from the app state at the time of the call.
 */
#include "session/student_pin.h"

#include "base/json.h"
#include "core/op_error.h"

namespace kestrowan::session {

namespace {

constexpr char kResetPath[] = "/api/sync/student/pin/reset";
constexpr char kDeletePath[] = "/api/sync/student/pin/delete";

// The "error" text of a body that is an object of texts only; "" otherwise.
std::string serverErrorText(const std::string& body) {
  const auto parsed = base::parseJson(body);
  if (!parsed || !parsed->is_object()) return "";
  for (const auto& [key, value] : parsed->items()) {
    // One value that isn't text rejects the whole body: {"error":"x","code":17} gives "", and the
    // caller falls back to the HTTP status.
    if (!value.is_string()) return "";
  }
  return base::jsonString(*parsed, "error");
}

}  // namespace

StudentPins::StudentPins(core::AppState& state, base::HttpClient& http, std::function<std::string()> sync_url,
                         std::chrono::milliseconds timeout)
    : state_(state), http_(http), sync_url_(std::move(sync_url)), timeout_(timeout) {}

void StudentPins::ResetStudentPin(int grade, int classNum, int number, const std::string& name) {
  post(kResetPath, grade, classNum, number, name);
}

void StudentPins::DeleteStudentPin(int grade, int classNum, int number, const std::string& name) {
  post(kDeletePath, grade, classNum, number, name);
}

void StudentPins::post(const char* path, int grade, int classNum, int number, const std::string& name) {
  // Keys in sorted order, as the server signs and compares them.
  base::Json body = base::Json::object();
  body["class_num"] = classNum;
  body["grade"] = grade;
  body["name"] = name;
  body["number"] = number;
  body["school_code"] = state_.schoolCode();
  base::HttpHeaders headers;
  // Without a token the header is left out entirely; no empty "Bearer " is sent.
  if (const std::string token = state_.authToken(); !token.empty()) {
    headers.emplace_back("Authorization", "Bearer " + token);
  }
  const base::HttpResponse r = http_.postJson(sync_url_() + path, base::dumpJson(body), timeout_, headers);
  if (!r.ok()) throw core::OpError("서버 연결 실패: " + r.error);
  // Success is exactly 200 and its body isn't read. Other statuses, 201 included, end in a throw.
  if (r.status == 200) return;
  if (std::string error = serverErrorText(r.body); !error.empty()) throw core::OpError(error);
  throw core::OpError("서버 오류: HTTP " + std::to_string(r.status));
}

}  // namespace kestrowan::session
