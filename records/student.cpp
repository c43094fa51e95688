/*
 * Turns a student into JSON text and reads one back from a server list. Both work field by field
 * on the plain struct, so a field added to Student needs its own line in each.
 */
#include "records/student.h"

#include <charconv>

#include "records/json_input.h"

namespace kestrowan::records {

namespace {

void appendNumber(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so 24 always suffice and the
  // error code of to_chars needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

// Key names, commas and alphabetical order are fixed in the literals and must stay in step with
// the record declaration in the header.
void appendStudentJson(std::string& out, const Student& s) {
  out.append(R"({"class_num":)");
  appendNumber(out, s.class_num);
  out.append(R"(,"gender":)");
  base::appendJsonString(out, s.gender);
  out.append(R"(,"grade":)");
  appendNumber(out, s.grade);
  out.append(R"(,"id":)");
  base::appendJsonString(out, s.id);
  out.append(s.is_active ? R"(,"is_active":true,"name":)" : R"(,"is_active":false,"name":)");
  base::appendJsonString(out, s.name);
  out.append(R"(,"number":)");
  appendNumber(out, s.number);
  out.append(R"(,"parent_consent_code":)");
  base::appendJsonString(out, s.parent_consent_code);
  out.append(R"(,"parent_phone":)");
  base::appendJsonString(out, s.parent_phone);
  out.append(R"(,"parent_phone2":)");
  base::appendJsonString(out, s.parent_phone2);
  out += '}';
}

// The consent code is not read here, so it stays empty.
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
