#include "plugins/plugin_list.h"

#include "core/op_error.h"

namespace kestrowan::plugins {
namespace {

constexpr char kUnreachable[] = "서버에 연결할 수 없습니다";
constexpr char kUnreadable[] = "플러그인 목록을 파싱할 수 없습니다";

}  // namespace

std::vector<PluginInfo> PluginList::GetPlugins() {
  base::HttpRequest request;
  request.url = state_.apiBase() + kPluginsPath;
  // Sent also without a token: the server then answers for itself.
  request.headers = {{"Authorization", "Bearer " + state_.authToken()}};
  const base::HttpResponse response = http_.send(std::move(request));
  if (!response.ok()) throw core::OpError(kUnreachable);
  auto list = parsePluginList(response.body);
  if (!list) throw core::OpError(kUnreadable);
  return std::move(*list);
}

}  // namespace kestrowan::plugins
