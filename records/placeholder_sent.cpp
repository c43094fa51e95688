/*
 * Keeps the body of a sent add-student request, encrypted, in the sent_add column of
 * local_students, and reads it back into a Student. NULL in that column means that no add is kept.
 */
#include "records/placeholder_sent.h"

#include "base/utf8_text.h"
#include "records/json_input.h"
#include "records/student_writes.h"

namespace kestrowan::records {

bool placeholderMarkedSent(core::Connection& c, const std::string& id) {
  core::Statement stmt = c.prepare("SELECT 1 FROM local_students WHERE id = ? AND sent_add IS NOT NULL");
  stmt.bindAll(id);
  return stmt.step();
}

void markPlaceholderSent(core::Connection& c, const core::Crypto& crypto, const std::string& id, const Student& sent) {
  // The IS NULL condition lets the first kept body win: a later call for the same id changes no
  // row.
  c.exec("UPDATE local_students SET sent_add = ? WHERE id = ? AND sent_add IS NULL", crypto.Encrypt(addStudentBody(sent)),
         id);
}

std::optional<Student> sentFields(const core::Crypto& crypto, const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  const auto object = base::parseJson(crypto.Decrypt(*stored));
  if (!object || !object->is_object()) return std::nullopt;
  // The body carries no id, so the result's id is not filled in.
  Student s;
  s.grade = numberFieldOrZero(*object, "grade");
  s.class_num = numberFieldOrZero(*object, "class_num");
  s.number = numberFieldOrZero(*object, "number");
  s.name = textField(*object, "name");
  s.gender = textField(*object, "gender");
  // Phones and code are trimmed but name and gender are not, just as the roster's isAddOf compares
  // a queued body.
  s.parent_phone = base::trimSpace(textField(*object, "parent_phone"));
  s.parent_phone2 = base::trimSpace(textField(*object, "parent_phone2"));
  s.parent_consent_code = base::trimSpace(textField(*object, "parent_consent_code"));
  return s;
}

}  // namespace kestrowan::records
