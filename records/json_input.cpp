/*
 * Turns JSON text into checked objects or arrays, and single members into integers, texts or
 * booleans. Parsing is strict and throws core::OpError, while the field readers are lenient and
 * answer nullopt, 0, empty or false for what they cannot use. Number members are converted by
 * wholeNumber, which keeps the 64-bit range in one place; safeIntVal adds the reading of digits at
 * the start of a text.
 */
#include "records/json_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/op_error.h"

namespace kestrowan::records {
namespace {

constexpr char kNotAnObject[] = "expected a JSON object";
constexpr char kNotAnArrayOfObjects[] = "expected a JSON array of objects";

// Finds where the parser gave up, for a failure that carries no position of its own.
struct FailurePosition : nlohmann::json_sax<base::Json> {
  size_t offset = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false ends the parse at the first failure, so offset holds that place; the other
  // handlers return true to keep it going.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    offset = position;
    return false;
  }
};

// A number too large for a double ("1e309") reads like the parser's other unreadable numbers,
// with its place and without the number itself.
std::string overflowMessage(std::string_view text) {
  // Parses the text a second time just for the position, which is only done once the normal parse
  // has failed.
  FailurePosition at;
  base::Json::sax_parse(text.begin(), text.end(), &at);
  const std::string_view before = text.substr(0, std::min(at.offset, text.size()));
  const size_t last_lf = before.rfind('\n');
  const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t column = last_lf == std::string_view::npos ? before.size() : before.size() - last_lf - 1;
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": syntax error while parsing value - invalid number; number out of range";
}

base::Json parseText(std::string_view text) {
  try {
    return base::parseJsonOrThrow(text);
  } catch (const base::Json::parse_error& e) {
    throw core::OpError(base::parserErrorText(e));
  } catch (const base::Json::out_of_range&) {
    throw core::OpError(overflowMessage(text));
  }
}

// The pointer leads into `object` and is valid only as long as that lives unchanged. A value that
// is no object has no members and gives null.
const base::Json* member(const base::Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// 2^63 as a double: the first value that no longer fits.
constexpr double kInt64Bound = 9223372036854775808.0;

std::optional<int64_t> wholeNumber(const base::Json& v) {
  // Must come before the signed test, because is_number_integer() is true for unsigned values too.
  // 18446744073709551615 would otherwise be converted to -1.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // The cast below is undefined outside int64's range. The bounds differ because -2^63 itself
    // fits and 2^63 does not.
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
  // A sign is consumed only directly before the digits, after any blanks: "  -12abc" gives -12.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  bool any = false;
  // One past int64's maximum, so that the minimum can be read too.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before the step: the tenfold value can pass 2^64 and wrap back below the limit.
    if (magnitude > (kLimit - digit) / 10) return 0;
    // Without the test above, "20000000000000000000" would wrap to 1553255926290448384 here and
    // look valid. It is refused at its last digit, as 2000000000000000000 is above
    // 922337203685477580.
    magnitude = magnitude * 10 + digit;
  }
  if (!any) return 0;
  // The magnitude 2^63 has no positive int64 to negate, so the minimum is returned directly.
  if (negative) return magnitude == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  // The limit lets 2^63 through for the negative case only; without a minus sign it is one too
  // large.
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
    // One element of another type refuses the whole array, so callers can read fields from each
    // element without testing it again.
    if (!element.is_object()) throw core::OpError(kNotAnArrayOfObjects);
  }
  return value;
}

std::optional<int64_t> wholeNumberField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v ? wholeNumber(*v) : std::nullopt;
}

int64_t numberFieldOrZero(const base::Json& object, std::string_view key) {
  // Missing, of the wrong type and out of range all become 0 here; wholeNumberField keeps them
  // apart from a real 0.
  return wholeNumberField(object, key).value_or(0);
}

std::string textField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  // The type is tested first because get<std::string>() throws on a value that is no text.
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool trueField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

int64_t safeIntVal(const base::Json& value) {
  // Numbers never reach the text reader, so 1e300 gives 0 through the range check and 2.9 gives 2
  // by the cut.
  if (value.is_number()) return wholeNumber(value).value_or(0);
  if (value.is_string()) return leadingInteger(value.get_ref<const std::string&>());
  return 0;
}

int64_t safeIntField(const base::Json& object, std::string_view key) {
  const base::Json* v = member(object, key);
  return v ? safeIntVal(*v) : 0;
}

}  // namespace kestrowan::records
