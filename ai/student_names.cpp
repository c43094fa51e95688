/*
 * Reads the distinct student names from the `local_students` table, trims them and drops those
 * shorter than two runes. The query for active students runs first; if it throws, one without the
 * `is_active` condition is tried, and if that throws too, or no store is open, the result is
 * empty.
 */
#include "ai/student_names.h"

#include <optional>

#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

// Any non-zero flag is an active student, as the roster lists it: a personal pull may store 2.
constexpr const char* kActiveNamesSql =
    "SELECT DISTINCT name FROM local_students WHERE name != '' AND is_active != 0";
constexpr const char* kAllNamesSql = "SELECT DISTINCT name FROM local_students WHERE name != ''";
constexpr size_t kMinNameRunes = 2;

std::optional<std::vector<std::string>> queryNames(core::Store& store, const char* sql) {
  try {
    return store.with([&](core::Connection& c) {
      std::vector<std::string> raw;
      auto stmt = c.prepare(sql);
      while (stmt.step()) {
        if (stmt.isNull(0)) continue;
        raw.push_back(stmt.text(0));
      }
      return raw;
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<std::string> StoreStudentNames::getStudentNames() {
  auto store = secure_.store();
  if (!store) return {};
  auto raw = queryNames(*store, kActiveNamesSql);
  // Only a failed query gets here: an empty list is still a value, so a roster without active
  // students gives no names.
  if (!raw) raw = queryNames(*store, kAllNamesSql);
  if (!raw) return {};
  std::vector<std::string> names;
  for (const auto& name : *raw) {
    std::string trimmed = base::trimSpace(name);
    if (base::runeCount(trimmed) < kMinNameRunes) continue;
    names.push_back(std::move(trimmed));
  }
  return names;
}

}  // namespace kestrowan::ai
