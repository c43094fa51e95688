/*
 * Turns reply bodies into a text or an error message. A successful body goes through
 * readFirstJsonObject, which finds the object's end by counting brackets and parses that slice
 * alone, and replyText then picks the answer out of it. parseErrorBody serves failed replies.
 */
#include "ai/json_reply.h"

namespace kestrowan::ai {
namespace {

constexpr const char* kGeneralFailure = "요청 처리 중 오류가 발생했습니다.";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t jsonObjectEnd(std::string_view s, size_t begin) { return BracketScan{}.scan(s, begin); }

size_t BracketScan::scan(std::string_view s, size_t begin) {
  for (size_t i = begin; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      // The character after a backslash is skipped whatever it is, so an escaped quote does not
      // end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // For {"a":[1]} the depth goes 1, 2, 1, 0 and the result is 9. The kinds of bracket are not
      // matched here; that is left to the parser.
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

FirstObject readFirstJsonObject(std::string_view body) {
  size_t begin = 0;
  while (begin < body.size() && isBlank(body[begin])) ++begin;
  if (begin == body.size()) return {std::nullopt, "unexpected end of JSON input"};
  if (body[begin] != '{') return {std::nullopt, "reply is not a JSON object"};
  const size_t end = jsonObjectEnd(body, begin);
  if (end == std::string_view::npos) return {std::nullopt, "unexpected end of JSON input"};
  try {
    auto value = base::parseJsonOrThrow(body.substr(begin, end - begin));
    if (!value.is_object()) return {std::nullopt, "reply is not a JSON object"};
    return {std::move(value), ""};
  } catch (const base::Json::exception& e) {
    // The library's text would carry its own prefix and a slice of the answer into a toast.
    return {std::nullopt, base::parserErrorText(e)};
  }
}

std::optional<std::string> replyText(const base::Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  // An empty response falls through to message.content, which may itself be returned empty.
  if (const auto r = reply.find("response"); r != reply.end() && r->is_string() && !r->get<std::string>().empty()) {
    return r->get<std::string>();
  }
  const auto m = reply.find("message");
  if (m == reply.end() || !m->is_object()) return std::nullopt;
  const auto c = m->find("content");
  if (c == m->end() || !c->is_string()) return std::nullopt;
  return c->get<std::string>();
}

std::string parseErrorBody(std::string_view body, const std::string& default_text) {
  if (auto parsed = base::parseJson(body); parsed && parsed->is_object()) {
    const std::string error = base::jsonString(*parsed, "error");
    if (!error.empty()) return error;
  }
  // Reached for a body that is no JSON object, such as an HTML page.
  if (!default_text.empty()) return default_text;
  return kGeneralFailure;
}

}  // namespace kestrowan::ai
