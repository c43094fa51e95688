#include "records/student_writes.h"

#include "base/json.h"

namespace kestrowan::records {

std::string addStudentBody(const Student& s) {
  base::Json body = base::Json::object();
  body["class_num"] = s.class_num;
  body["gender"] = s.gender;
  body["grade"] = s.grade;
  body["name"] = s.name;
  body["number"] = s.number;
  body["parent_consent_code"] = s.parent_consent_code;
  body["parent_phone"] = s.parent_phone;
  body["parent_phone2"] = s.parent_phone2;
  return base::dumpJson(body);
}

std::string updateStudentBody(const Student& s) {
  base::Json body = base::Json::object();
  body["gender"] = s.gender;
  body["name"] = s.name;
  body["number"] = s.number;
  body["parent_consent_code"] = s.parent_consent_code;
  body["parent_phone"] = s.parent_phone;
  body["parent_phone2"] = s.parent_phone2;
  return base::dumpJson(body);
}

}  // namespace kestrowan::records
