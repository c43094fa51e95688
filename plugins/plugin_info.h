#pragma once
// One plug-in as the school server describes it in its plug-in list.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"

namespace kestrowan::plugins {

struct PluginInfo {
  std::string id;
  std::string name;
  std::string group_code;
  std::string description;
  bool enabled = false;
  std::string icon;
};

KESTROWAN_RECORD(PluginInfo, id, name, group_code, description, enabled, icon)

// The records of a reply body that is a JSON array of objects whose keys, where present, have the
// record's types (null counts as absent); JSON null reads as an empty list. Nothing otherwise.
std::optional<std::vector<PluginInfo>> parsePluginList(const std::string& body);

}  // namespace kestrowan::plugins
