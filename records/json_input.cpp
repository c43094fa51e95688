#include "records/json_input.h"

#include <cmath>
#include <limits>

#include "core/op_error.h"

namespace kestrowan::records {
namespace {

constexpr char kNotAnObject[] = "expected a JSON object";
constexpr char kNotAnArrayOfObjects[] = "expected a JSON array of objects";

base::Json parseText(std::string_view text) {
  try {
    return base::Json::parse(text.begin(), text.end());
  } catch (const base::Json::parse_error& e) {
    throw core::OpError(base::parserErrorText(e));
  }
}

const base::Json* member(const base::Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// 2^63 as a double: the first value that no longer fits.
constexpr double kInt64Bound = 9223372036854775808.0;

std::optional<int64_t> wholeNumber(const base::Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || d >= kInt64Bound || d < -kInt64Bound) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int64_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  bool any = false;
  // One past int64's maximum, so that the minimum can be read too.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > kLimit) return 0;
  }
  if (!any) return 0;
  if (negative) return magnitude == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  if (magnitude == kLimit) return 0;
  return static_cast<int64_t>(magnitude);
}

}  // namespace

base::Json parseObjectText(std::string_view text) {
  base::Json value = parseText(text);
  if (!value.is_object()) throw core::OpError(kNotAnObject);
  return value;
}

base::Json parseObjectArrayText(std::string_view text) {
  base::Json value = parseText(text);
  if (!value.is_array()) throw core::OpError(kNotAnArrayOfObjects);
  for (const auto& element : value) {
    if (!element.is_object()) throw core::OpError(kNotAnArrayOfObjects);
  }
  return value;
}

std::optional<int64_t> wholeNumberField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v ? wholeNumber(*v) : std::nullopt;
}

int64_t numberFieldOrZero(const base::Json& object, std::string_view key) {
  return wholeNumberField(object, key).value_or(0);
}

std::string textField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool trueField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

int64_t safeIntVal(const base::Json& value) {
  if (value.is_number()) return wholeNumber(value).value_or(0);
  if (value.is_string()) return leadingInteger(value.get_ref<const std::string&>());
  return 0;
}

int64_t safeIntField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v ? safeIntVal(*v) : 0;
}

}  // namespace kestrowan::records
