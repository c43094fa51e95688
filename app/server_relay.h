#pragma once
// Where the page's relayed requests go: the school-server base the program holds (in personal
// mode the sync server, as SetAPIBase points it), and the resolved sync, student web service and
// administrative web service endpoints. Its own HTTP client, so the page's requests keep their connections apart from the
// program's own.
#include <string>
#include <string_view>

#include "base/http_client.h"
#include "bridge/relay.h"
#include "core/app_state.h"
#include "session/endpoints.h"

namespace kestrowan::app {

// `address` when it is an http or https base, without trailing slashes; else empty.
std::string relayableBase(std::string address);

class ServerRelay : public bridge::RelayTarget {
 public:
  ServerRelay(const core::AppState& state, session::Endpoints& endpoints) : state_(state), endpoints_(endpoints) {}

  std::string relayBase(std::string_view server) override;
  base::HttpClient& relayClient() override { return http_; }

 private:
  const core::AppState& state_;
  session::Endpoints& endpoints_;
  base::HttpClient http_;
};

}  // namespace kestrowan::app
