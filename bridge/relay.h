#pragma once
// The page's requests to the school server, the sync server, the student web service and the
// administrative web service, made by
// the program on the page's behalf: /bridge/relay/<server>/<path>?<query> goes to the base the
// program holds for that server (never an address the request names), through the HTTP client
// with its owner check of peers on this computer, its reply bounds and its time-outs. The page
// chooses each request and its token; only the program opens the connection.
#include <string>
#include <string_view>

#include "base/http_client.h"

namespace kestrowan::bridge {

inline constexpr std::string_view kRelayPrefix = "/bridge/relay/";
// A relayed reply that did not come from the server: nobody answered at the held base.
inline constexpr std::string_view kRelayFailureHeader = "X-Kestrowan-Relay";

class RelayTarget {
 public:
  virtual ~RelayTarget() = default;
  // The base address held for `server` ("school", "sync", "student_web" or "admin"), without a trailing
  // slash; empty when there is none.
  virtual std::string relayBase(std::string_view server) = 0;
  virtual base::HttpClient& relayClient() = 0;
};

}  // namespace kestrowan::bridge
