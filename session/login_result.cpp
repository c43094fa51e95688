/*
 * Turns JSON into a LoginResult from two differently shaped sources. A stored result is flat and
 * read leniently, field by field, while a server reply nests the person under user and the school
 * under user.school and must pass several checks. The checks run in a fixed order, so a reply with
 * several gaps reports the first one.
 */
#include "session/login_result.h"

#include "session/json_readers.h"

namespace kestrowan::session {

LoginResult loginResultFromJson(const base::Json& j) {
  LoginResult r;
  // Anything but an object gives the default result, whose success is false.
  if (!j.is_object()) return r;
  r.success = base::jsonBool(j, "success");
  r.token = getStringValue(&j, "token");
  r.refresh_token = getStringValue(&j, "refresh_token");
  r.user_id = getStringValue(&j, "user_id");
  r.user_name = getStringValue(&j, "user_name");
  r.user_role = getStringValue(&j, "user_role");
  r.school_name = getStringValue(&j, "school_name");
  r.department = getStringValue(&j, "department");
  r.task_name = getStringValue(&j, "task_name");
  r.position = getStringValue(&j, "position");
  r.class_phone = getStringValue(&j, "class_phone");
  r.grade = getIntValue(&j, "grade");
  r.class_num = getIntValue(&j, "class_num");
  r.school_code = getStringValue(&j, "school_code");
  r.error = getStringValue(&j, "error");
  r.is_offline = base::jsonBool(j, "is_offline");
  return r;
}

LoginResult failedLogin(std::string error) {
  LoginResult r;
  r.error = std::move(error);
  return r;
}

ParsedLogin parseLoginResponse(std::string_view data) {
  ParsedLogin out;
  const auto parsed = base::parseJson(data);
  if (!parsed || !parsed->is_object()) {
    out.error = kReplyUnreadable;
    return out;
  }
  const base::Json* top = &*parsed;
  const std::string token = getStringValue(top, "token");
  const std::string refresh_token = getStringValue(top, "refresh_token");
  const base::Json* user = getMapValue(top, "user");
  if (token.empty() || user == nullptr) {
    out.error = kReplyMalformed;
    return out;
  }
  // A missing school gives a null pointer, which the two reads below turn into "", so it ends in
  // the same error as a school without a name. An empty code is accepted.
  const base::Json* school = getMapValue(user, "school");
  const std::string school_name = getStringValue(school, "name");
  const std::string school_code = getStringValue(school, "code");
  if (school_name.empty()) {
    out.error = kReplyNoSchool;
    return out;
  }
  LoginResult r;
  r.user_id = getStringValue(user, "id");
  r.user_name = getStringValue(user, "name");
  r.user_role = getStringValue(user, "role");
  // Name and role are required; an empty user_id passes, as does an empty refresh_token above.
  if (r.user_name.empty() || r.user_role.empty()) {
    out.error = kReplyNoUserInfo;
    return out;
  }
  // Set only after the last check. Until then out.result is untouched, so a failed parse never
  // carries a token or a partly filled person.
  r.success = true;
  r.token = token;
  r.refresh_token = refresh_token;
  r.school_name = school_name;
  r.school_code = school_code;
  r.department = getStringValue(user, "department");
  r.task_name = getStringValue(user, "task_name");
  r.position = getStringValue(user, "position");
  r.class_phone = getStringValue(user, "class_phone");
  r.grade = getIntValue(user, "grade");
  r.class_num = getIntValue(user, "class_num");
  out.result = std::move(r);
  out.school_code = school_code;
  return out;
}

}  // namespace kestrowan::session
