#include "records/student_writes.h"

#include "base/json.h"

namespace kestrowan::records {

namespace {

// The fields both writes carry, in the server's key order; an add also names the class.
std::string studentBody(const Student& s, bool with_class) {
  base::Json body = base::Json::object();
  if (with_class) body["class_num"] = s.class_num;
  body["gender"] = s.gender;
  if (with_class) body["grade"] = s.grade;
  body["name"] = s.name;
  body["number"] = s.number;
  body["parent_consent_code"] = s.parent_consent_code;
  body["parent_phone"] = s.parent_phone;
  body["parent_phone2"] = s.parent_phone2;
  return base::dumpJson(body);
}

}  // namespace

std::string addStudentBody(const Student& s) { return studentBody(s, true); }

std::string updateStudentBody(const Student& s) { return studentBody(s, false); }

}  // namespace kestrowan::records
