#include "plugins/plugin_info.h"

namespace kestrowan::plugins {
namespace {

bool readText(const base::Json& record, const char* key, std::string& out) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readBool(const base::Json& record, const char* key, bool& out) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<PluginInfo> readPlugin(const base::Json& record) {
  if (!record.is_object()) return std::nullopt;
  PluginInfo p;
  if (!readText(record, "id", p.id) || !readText(record, "name", p.name) ||
      !readText(record, "group_code", p.group_code) || !readText(record, "description", p.description) ||
      !readBool(record, "enabled", p.enabled) || !readText(record, "icon", p.icon)) {
    return std::nullopt;
  }
  return p;
}

}  // namespace

void to_json(base::Json& j, const PluginInfo& p) {
  j = base::Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["group_code"] = p.group_code;
  j["description"] = p.description;
  j["enabled"] = p.enabled;
  j["icon"] = p.icon;
}

std::optional<std::vector<PluginInfo>> parsePluginList(const std::string& body) {
  const auto reply = base::parseJson(body);
  if (!reply) return std::nullopt;
  std::vector<PluginInfo> list;
  if (reply->is_null()) return list;
  if (!reply->is_array()) return std::nullopt;
  for (const auto& record : *reply) {
    auto plugin = readPlugin(record);
    if (!plugin) return std::nullopt;
    list.push_back(std::move(*plugin));
  }
  return list;
}

}  // namespace kestrowan::plugins
