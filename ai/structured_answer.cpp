/*
 * Tells data from prose by parsing likely stretches of the answer as JSON. Any code fence is
 * removed first; then the whole text is tried, then the stretch between the outermost braces, then
 * the one between the outermost brackets.
 */
#include "ai/structured_answer.h"

#include <optional>
#include <string>

#include "base/json.h"
#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

constexpr std::string_view kFence = "```";

// The text inside a surrounding code fence (its first line, such as "```json", dropped).
std::string withoutFence(std::string_view text) {
  std::string t = base::trimSpace(text);
  if (t.rfind(kFence, 0) != 0) return t;
  const auto line_end = t.find('\n');
  t = line_end == std::string::npos ? t.substr(kFence.size()) : t.substr(line_end + 1);
  // The opening fence is already gone, so this finds the closing one; if there is none, the rest
  // is kept whole.
  if (const auto close = t.rfind(kFence); close != std::string::npos) t = t.substr(0, close);
  return base::trimSpace(t);
}

bool isObjectOrArray(const std::optional<base::Json>& v) { return v && (v->is_object() || v->is_array()); }

bool isListOfObjects(const std::optional<base::Json>& v) {
  // An empty list within prose does not count, though "[]" alone does.
  if (!v || !v->is_array() || v->empty()) return false;
  for (const auto& e : *v) {
    if (!e.is_object()) return false;
  }
  return true;
}

std::optional<base::Json> spanBetween(std::string_view text, char open, char close) {
  const auto first = text.find(open);
  const auto last = text.rfind(close);
  // A closing mark ahead of the opening one leaves no stretch to parse.
  if (first == std::string_view::npos || last == std::string_view::npos || last <= first) return std::nullopt;
  return base::parseJson(text.substr(first, last - first + 1));
}

}  // namespace

bool isStructuredAnswer(std::string_view answer) {
  const std::string inner = withoutFence(answer);
  if (inner.empty()) return false;
  if ((inner.front() == '{' || inner.front() == '[') && isObjectOrArray(base::parseJson(inner))) return true;
  // Prose around the data: a non-empty object, or a list of objects.
  if (auto object = spanBetween(inner, '{', '}'); object && object->is_object() && !object->empty()) return true;
  return isListOfObjects(spanBetween(inner, '[', ']'));
}

}  // namespace kestrowan::ai
