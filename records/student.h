#pragma once
// The student object that the page, the store and the servers exchange.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/record.h"

namespace kestrowan::records {

// Ids beginning with this mark students added on this machine that the school server does not
// know by that id yet.
inline constexpr std::string_view kLocalPlaceholderPrefix = "local_";

inline bool isLocalPlaceholder(std::string_view id) { return id.starts_with(kLocalPlaceholderPrefix); }

struct Student {
  std::string id;
  int64_t number = 0;
  std::string name;
  int64_t grade = 0;
  int64_t class_num = 0;
  std::string gender;
  std::string parent_phone;
  std::string parent_phone2;
  std::string parent_consent_code;
  bool is_active = false;
};

// Keys in alphabetical order.
KESTROWAN_RECORD(Student, class_num, gender, grade, id, is_active, name, number, parent_consent_code, parent_phone,
                 parent_phone2)
// The same object appended as JSON text, exactly as dumpJson of to_json writes it, without the
// tree in between (the full roster is listed by every record page).
void appendStudentJson(std::string& out, const Student& s);

// A student of a server list, read tolerantly: numbers through safeIntVal, texts else empty.
Student readListedStudent(const base::Json& object);

}  // namespace kestrowan::records
