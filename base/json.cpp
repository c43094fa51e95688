#include "base/json.h"

#include <utf8.h>

namespace kestrowan::base {

namespace {

// Where the first array or object deeper than kMaxJsonDepth opens, in the parser's own
// position terms; nullopt when the text stays within the bound. Strings are skipped the way
// the parser reads them, so brackets inside them do not count; for text that is not JSON the
// parser fails on its own at or before the point where this scan could go wrong.
std::optional<nlohmann::detail::position_t> tooDeepAt(std::string_view text) {
  size_t depth = 0;
  size_t line = 0;
  size_t line_start = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth) return nlohmann::detail::position_t{i + 1, i + 1 - line_start, line};
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '\n':
        ++line;
        line_start = i + 1;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  if (tooDeepAt(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Json parseJsonOrThrow(std::string_view text) {
  if (const auto at = tooDeepAt(text)) {
    throw Json::parse_error::create(
        101, *at, "syntax error while parsing value - nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels",
        nullptr);
  }
  return Json::parse(text.begin(), text.end());
}

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendJsonString(std::string& out, std::string_view text) {
  // Text that is not valid UTF-8 takes the library's own replacement path.
  if (!utf8::is_valid(text.begin(), text.end())) {
    out += dumpJson(Json(std::string(text)));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes that go out unchanged
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

std::string parserErrorText(const std::exception& e) {
  std::string text = e.what();
  if (const auto close = text.find("] "); text.starts_with("[json.exception") && close != std::string::npos) {
    text.erase(0, close + 2);
  }
  if (const auto echo = text.find("; last read:"); echo != std::string::npos) text.erase(echo);
  return text;
}

namespace {
const Json* field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::string jsonString(const Json& object, std::string_view key, std::string fallback) {
  const Json* v = field(object, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

long long jsonInt(const Json& object, std::string_view key, long long fallback) {
  const Json* v = field(object, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<long long>();
  if (v->is_number_float()) return static_cast<long long>(v->get<double>());
  return fallback;
}

bool jsonBool(const Json& object, std::string_view key, bool fallback) {
  const Json* v = field(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

bool readTextField(const Json& object, std::string_view key, std::string& out) {
  const Json* v = field(object, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool readBoolField(const Json& object, std::string_view key, bool& out) {
  const Json* v = field(object, key);
  if (!v || v->is_null()) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

}  // namespace kestrowan::base
