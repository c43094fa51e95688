/*
 * Stores the classes a teacher has registered and hands them back as sorted JSON text. Input
 * passes from JSON through a checked DerezorClass row into SQL, and the listing takes the same
 * struct back out to JSON. Adding and removing write an activity entry once the store call has
 * succeeded, while listing leaves none. Each operation first requires an open store, and store
 * failures leave as core::OpError.
 */
#include "records/derezor_classes.h"

#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/json_input.h"

namespace kestrowan::records {
namespace {

constexpr char kGradeClassRequired[] = "grade/class_num required";

}  // namespace

void DerezorClasses::InsertDerezorClass(const std::string& class_json) {
  const auto handle = secure_.require(core::kLocalDbUninitialized);
  const base::Json object = parseObjectText(class_json);

  DerezorClass row;
  row.grade = numberFieldOrZero(object, "grade");
  row.class_num = numberFieldOrZero(object, "class_num");
  row.school_year = numberFieldOrZero(object, "school_year");
  row.role = textField(object, "role");
  row.label = textField(object, "label");
  // Missing fields, texts and fractions below 1 have all become 0 by now, so one test covers them:
  // "3" as a text and 0.5 are both refused. The year is not tested; without one it is 0.
  if (row.grade <= 0 || row.class_num <= 0) throw core::OpError(kGradeClassRequired);
  // The comparison is exact, so "Subject", an empty role and a role that is no text all become
  // homeroom.
  if (row.role != kRoleSubject) row.role = kRoleHomeroom;
  // Built from the same three values as the conflict key, so adding a class again computes the
  // same id: year 2025, grade 3, class 2 gives "2025_3_2".
  row.id = std::to_string(row.school_year) + "_" + std::to_string(row.grade) + "_" + std::to_string(row.class_num);

  try {
    handle.store->with([&](core::Connection& c) {
      // The class registered before keeps its id and creation time.
      c.exec(
          "INSERT INTO local_derezor_classes (id, grade, class_num, role, school_year, label) "
          "VALUES (?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (grade, class_num, school_year) DO UPDATE SET role = excluded.role, label = excluded.label",
          row.id, row.grade, row.class_num, row.role, row.school_year, row.label);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  activity_.logActivity("class.add", "class", row.id,
                        std::to_string(row.grade) + "학년 " + std::to_string(row.class_num) + "반 (" + row.role + ")");
}

std::string DerezorClasses::GetDerezorClasses() {
  const auto handle = secure_.require(core::kLocalDbUninitialized);
  // Starting from an array makes an empty table read as "[]" and not as null.
  base::Json list = base::Json::array();
  try {
    handle.store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(
          "SELECT id, grade, class_num, role, school_year, label FROM local_derezor_classes "
          "ORDER BY school_year DESC, grade ASC, class_num ASC");
      while (stmt.step()) {
        // A row with NULL in one of its first five columns is skipped, and the rest are still
        // listed.
        if (stmt.isNull(0) || stmt.isNull(1) || stmt.isNull(2) || stmt.isNull(3) || stmt.isNull(4)) continue;
        DerezorClass row;
        row.id = stmt.text(0);
        row.grade = stmt.integer(1);
        row.class_num = stmt.integer(2);
        row.role = stmt.text(3);
        row.school_year = stmt.integer(4);
        row.label = stmt.text(5);
        list.push_back(row);
      }
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  return base::dumpJson(list);
}

void DerezorClasses::DeleteDerezorClass(const std::string& id) {
  const auto handle = secure_.require(core::kLocalDbUninitialized);
  try {
    handle.store->with([&](core::Connection& c) { c.exec("DELETE FROM local_derezor_classes WHERE id = ?", id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  // Logged whether or not a row matched, since deleting an unknown id raises no store error.
  activity_.logActivity("class.remove", "class", id, "");
}

}  // namespace kestrowan::records
