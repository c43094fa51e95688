#include "records/student.h"

#include "records/json_input.h"

namespace kestrowan::records {

void to_json(base::Json& j, const Student& s) {
  j = base::Json::object();
  j["class_num"] = s.class_num;
  j["gender"] = s.gender;
  j["grade"] = s.grade;
  j["id"] = s.id;
  j["is_active"] = s.is_active;
  j["name"] = s.name;
  j["number"] = s.number;
  j["parent_consent_code"] = s.parent_consent_code;
  j["parent_phone"] = s.parent_phone;
  j["parent_phone2"] = s.parent_phone2;
}

Student readListedStudent(const base::Json& object) {
  Student s;
  s.id = textField(object, "id");
  s.number = safeIntField(object, "number");
  s.grade = safeIntField(object, "grade");
  s.class_num = safeIntField(object, "class_num");
  s.name = textField(object, "name");
  s.gender = textField(object, "gender");
  s.parent_phone = textField(object, "parent_phone");
  s.parent_phone2 = textField(object, "parent_phone2");
  s.is_active = trueField(object, "is_active");
  return s;
}

}  // namespace kestrowan::records
