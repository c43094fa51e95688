#include "base/json.h"

#include <utf8.h>

#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrowan::base {

namespace {

using Position = nlohmann::detail::position_t;

// Where the text first goes past a bound: an array or object deeper than kMaxJsonDepth, or an
// object's member past kMaxJsonObjectMembers, in the parser's own position terms, with what
// was exceeded; nothing when the text stays within the bounds. Strings are skipped the way the
// parser reads them, so brackets and commas inside them do not count; for text that is not JSON
// the parser fails on its own at or before the point where this scan could go wrong.
struct Excess {
  Position at;
  std::string what;
};

std::optional<Excess> pastBounds(std::string_view text) {
  // Per open bracket: whether it is an object, and the commas seen at its own level.
  struct Open {
    bool object;
    size_t commas;
  };
  std::vector<Open> open;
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
        if (open.size() == kMaxJsonDepth) {
          return Excess{Position{i + 1, i + 1 - line_start, line},
                        "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
        }
        open.push_back({c == '{', 0});
        break;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        break;
      case ',':
        if (!open.empty() && open.back().object && ++open.back().commas == kMaxJsonObjectMembers) {
          return Excess{Position{i + 1, i + 1 - line_start, line},
                        "object of more than " + std::to_string(kMaxJsonObjectMembers) + " members"};
        }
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

// Builds the value as the library's own builder does, but appends an object's members instead
// of searching the earlier ones for each: a key seen twice is found through a hash index that
// a larger object gets, and the later value wins in the first one's place, as before.
class AppendingBuilder {
 public:
  using string_t = Json::string_t;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using binary_t = Json::binary_t;

  AppendingBuilder(Json& root, bool throwing) : root_(root), throwing_(throwing) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    failed_ = true;
    if (throwing_) throw ex;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  // Below this many members a duplicate is looked for by walking them.
  static constexpr size_t kIndexFrom = 32;
  using Members = std::vector<std::pair<const std::string, Json>>;

  struct Container {
    Json* value;
    std::unordered_map<std::string, size_t> index;  // key -> member, once the object is large
  };

  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Container& top = stack_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    Members& members = top.value->get_ref<Json::object_t&>();
    if (members.size() < kIndexFrom) {
      for (auto& [name, value] : members) {
        if (name == key_) return &(value = std::move(v));
      }
    } else {
      if (top.index.empty()) {
        for (size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
      }
      if (const auto it = top.index.find(key_); it != top.index.end()) return &(members[it->second].second = std::move(v));
      top.index.emplace(key_, members.size());
    }
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& v) {
    stack_.push_back({place(std::move(v)), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  const bool throwing_;
  bool failed_ = false;
  std::vector<Container> stack_;
  std::string key_;
};

Json parseWithin(std::string_view text, bool throwing) {
  if (const auto excess = pastBounds(text)) {
    if (!throwing) return Json(Json::value_t::discarded);
    throw Json::parse_error::create(101, excess->at, "syntax error while parsing value - " + excess->what, nullptr);
  }
  Json value;
  AppendingBuilder builder(value, throwing);
  Json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.failed()) return Json(Json::value_t::discarded);
  return value;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  Json value = parseWithin(text, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Json parseJsonOrThrow(std::string_view text) { return parseWithin(text, true); }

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

void appendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The library's own shortest form, ".0" on whole numbers included.
  std::array<char, 64> digits{};
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), static_cast<size_t>(end - digits.data()));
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
