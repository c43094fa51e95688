#pragma once
// Serving one relayed request on the page's connection (see bridge/relay.h).
#include <optional>
#include <string>
#include <string_view>

#include "bridge/http_head.h"
#include "bridge/http_stream.h"
#include "bridge/relay.h"

namespace kestrowan::bridge {

// The largest relayed upload: the largest file the school server takes, with its form around it.
inline constexpr uint64_t kMaxRelayBody = (1ull << 30) + (16ull << 20);

struct RelayAddress {
  std::string server;
  std::string rest;  // "/path?query" as sent, to follow the held base
};

// The server and what follows it in a relay target; nullopt when it names no relayed server or
// holds what a forwarded path may not (a fragment, a backslash, bytes outside ASCII).
std::optional<RelayAddress> relayAddressOf(std::string_view target);

// The address the request goes to: the held base followed by the rest.
std::string relayedUrl(std::string_view base, std::string_view rest);

// The page's header fields that go on: all but its cookie, Host, Origin and the hop-by-hop ones.
base::HttpHeaders forwardedRequestHeaders(const RequestHead& req);
// The reply's header fields that go back to the page; a redirect within the held base is pointed
// at the relay, one elsewhere loses its Location.
std::vector<std::string> returnedReplyHeaders(const base::HttpHeaders& headers, std::string_view base,
                                              std::string_view relay_prefix);

// True when the request asks to switch the connection to a WebSocket.
bool asksForUpgrade(const RequestHead& req);

// Relays a WebSocket: opens the held base's connection as a request's would be, passes the
// upgrade on and then copies the frames both ways, each side at most one bounded piece ahead,
// until either side closes or both stay idle past the idle time-out. The page's connection is
// done with afterwards.
void serveRelaySocket(HttpStream& stream, const RequestHead& req, RelayTarget& target);

// Serves the relayed request whose head is `req`; false when the connection cannot carry another
// request.
bool serveRelay(HttpStream& stream, const RequestHead& req, const BodyFraming& framing, RelayTarget& target);

}  // namespace kestrowan::bridge
