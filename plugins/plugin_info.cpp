/*
 * Turns a reply body into plug-in records, all or nothing: the body is parsed, each array element
 * is read field by field, and the first one that does not fit discards the whole list.
 */
#include "plugins/plugin_info.h"

namespace kestrowan::plugins {
namespace {

std::optional<PluginInfo> readPlugin(const base::Json& record) {
  if (!record.is_object()) return std::nullopt;
  PluginInfo p;
  if (!base::readTextField(record, "id", p.id) || !base::readTextField(record, "name", p.name) ||
      !base::readTextField(record, "group_code", p.group_code) ||
      !base::readTextField(record, "description", p.description) || !base::readBoolField(record, "enabled", p.enabled) ||
      !base::readTextField(record, "icon", p.icon)) {
    return std::nullopt;
  }
  return p;
}

}  // namespace

std::optional<std::vector<PluginInfo>> parsePluginList(const std::string& body) {
  const auto reply = base::parseJson(body);
  if (!reply) return std::nullopt;
  std::vector<PluginInfo> list;
  // Tested before the array check, which would refuse it. Text that does not parse has already
  // returned nothing.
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
