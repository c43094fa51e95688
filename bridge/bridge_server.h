#pragma once
// The bridge between the page and the bound object: serves the embedded files and the bound
// calls on the loopback address only, guarded by a per-start launch secret.
//
//   GET  /?launch=<secret>        sets the session cookie (HttpOnly, SameSite=Strict), redirects to /
//   GET  /, /favicon.svg, /assets/...   the embedded files
//   GET  /bridge/operations       JSON list of the bound operations' names
//   POST /bridge/call/<Operation> JSON argument array -> {"result": ...} or {"error": "text"}
//   GET  /bridge/events           Server-Sent Events, one per back-end event (to an Accept that
//                                 names text/event-stream only)
//   *    /bridge/relay/<server>/...  the page's request to that server, made by the program
//                                 (bridge/relay.h); a WebSocket upgrade too
//
// Every request needs a Host of the loopback address and port and, when present, a matching
// Origin; everything but the launch request needs the session cookie. Connections stay open
// across requests; one that has not passed the guard holds no thread, must send its request
// head within seconds, and gives way to newer ones beyond a fixed number, so connections that
// trickle or idle cannot keep the page from being answered. Bodies, chunked ones too, are
// limited to 64 MB before they are read.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "bridge/assets.h"
#include "bridge/call_target.h"

namespace kestrowan::bridge {

inline constexpr int kDefaultUiPort = 34115;
inline constexpr const char* kSessionCookieName = "kestrowan_session";

// KESTROWAN_UI_PORT when it holds a valid port, else kDefaultUiPort.
int bridgePortFromEnv();

// How long a connection may take over one request head, and how long a kept-alive connection
// may sit idle before it is let go.
struct BridgeLimits {
  std::chrono::milliseconds head_time{std::chrono::seconds(5)};
  std::chrono::milliseconds keep_alive_idle{std::chrono::seconds(60)};
};

class BridgeServer {
 public:
  BridgeServer(const AssetMap& assets, CallTarget& target, BridgeLimits limits = {});
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds 127.0.0.1:<port> (0 picks a free port) and serves on a thread of its own. When the
  // port is taken (another user may hold it) a free one is used and logged; port() and the
  // launch address follow it. An error text when no port can be bound.
  std::optional<std::string> start(int port);
  // Stops listening, wakes every connection and waits until `deadline` for their threads (a call
  // still running then finishes on its own).
  void stop(std::chrono::steady_clock::time_point deadline);
  void stop() { stop(std::chrono::steady_clock::now() + std::chrono::seconds(5)); }

  int port() const;
  // "http://127.0.0.1:<port>/?launch=<secret>"
  std::string launchUrl() const;
  std::string origin() const;

  // Sends one event to every connected page.
  void publish(const std::string& name, const base::Json& payload);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrowan::bridge
