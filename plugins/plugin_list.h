#pragma once
// The school server's list of its plug-ins, read with the teacher's token.
#include <vector>

#include "core/app_state.h"
#include "documents/transfer_http_client.h"
#include "plugins/plugin_info.h"

namespace kestrowan::plugins {

inline constexpr char kPluginsPath[] = "/api/core/plugins";

class PluginList {
 public:
  PluginList(const core::AppState& state, const documents::TransferHttpClient& http) : state_(state), http_(http) {}

  // The server's plug-ins; the reply's status is not read, only whether its body is the list.
  std::vector<PluginInfo> GetPlugins();

 private:
  const core::AppState& state_;
  const documents::TransferHttpClient& http_;
};

}  // namespace kestrowan::plugins
