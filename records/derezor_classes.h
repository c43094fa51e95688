#pragma once
// The classes the teacher looks after (homeroom and subject classes), shown as chips on the
// student management page. Removing a class never touches the roster.
#include <cstdint>
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "core/activity_log.h"
#include "core/secure_store.h"

namespace kestrowan::records {

inline constexpr char kRoleSubject[] = "subject";
inline constexpr char kRoleHomeroom[] = "homeroom";

struct DerezorClass {
  std::string id;  // "<school year>_<grade>_<class>"
  int64_t grade = 0;
  int64_t class_num = 0;
  std::string role;
  int64_t school_year = 0;
  std::string label;
};
// Keys in alphabetical order.
KESTROWAN_RECORD(DerezorClass, class_num, grade, id, label, role, school_year)

class DerezorClasses {
 public:
  DerezorClasses(const core::SecureStore& secure, const core::ActivityLog& activity)
      : secure_(secure), activity_(activity) {}

  // Adds the class, or replaces role and label of the class already registered for that year.
  // Returned errors: no store, JSON that is no object, a grade or class not above 0, store failure.
  void InsertDerezorClass(const std::string& class_json);
  // JSON array text, newest school year first, then by grade and class. Returned errors: no
  // store, a failed query.
  std::string GetDerezorClasses();
  void DeleteDerezorClass(const std::string& id);

 private:
  const core::SecureStore& secure_;
  const core::ActivityLog& activity_;
};

}  // namespace kestrowan::records
