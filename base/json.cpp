#include "base/json.h"

namespace kestrowan::base {

std::optional<Json> parseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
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

}  // namespace kestrowan::base
