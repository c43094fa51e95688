/*
 * Looks up members by key and checks their type before reading, giving a null pointer, "" or 0
 * where they do not fit. Since a null object is accepted, one reader's result can be passed
 * straight to the next, and a missing level ends as an empty value.
 */
#include "session/json_readers.h"

#include <cmath>
#include <limits>

#include "base/utf8_text.h"

namespace kestrowan::session {
namespace {

const base::Json* member(const base::Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(std::string(key));
  return it == object->end() ? nullptr : &*it;
}

}  // namespace

const base::Json* getMapValue(const base::Json* object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v != nullptr && v->is_object() ? v : nullptr;
}

std::string getStringValue(const base::Json* object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

int getIntValue(const base::Json* object, std::string_view key) {
  const base::Json* v = member(object, key);
  if (v == nullptr || !v->is_number()) return 0;
  // The range is tested on the double because converting one outside int's range is undefined
  // behaviour: 3e9 returns 2147483647 before the cast is reached.
  constexpr double kMin = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double kMax = static_cast<double>(std::numeric_limits<int>::max());
  const double d = std::trunc(v->get<double>());
  if (std::isnan(d)) return 0;
  if (d <= kMin) return std::numeric_limits<int>::min();
  if (d >= kMax) return std::numeric_limits<int>::max();
  return static_cast<int>(d);
}

std::string firstNonEmpty(std::initializer_list<std::string_view> values) {
  for (std::string_view v : values) {
    if (!base::trimSpace(v).empty()) return std::string(v);
  }
  return {};
}

}  // namespace kestrowan::session
