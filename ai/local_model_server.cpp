/*
 * Turns an OLLAMA_HOST value into one base address and keeps it for building request URLs. The
 * parser peels the value from the outside in: quotes and blanks, scheme, path, then host and port,
 * with a default for each part that is absent or unusable. It reports no errors, so a malformed
 * value still yields some address. The finished base has no trailing slash, which lets url()
 * append paths that start with one.
 */
#include "ai/local_model_server.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <optional>

namespace kestrowan::ai {
namespace {

constexpr std::string_view kDefaultHost = "127.0.0.1";
constexpr std::string_view kDefaultPort = "11434";

std::string_view trimBlanks(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// Strips any run of quotes at either end without asking that they pair up, so a lone leading quote
// goes too.
std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// The address in its usual text form, or nullopt when the text is no IP address.
std::optional<std::string> canonicalIp(std::string_view text) {
  // inet_pton needs a terminated string, which a view into a longer value does not give.
  const std::string s(text);
  unsigned char buf[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1 && inet_ntop(AF_INET, buf, out, sizeof out)) return std::string(out);
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1 && inet_ntop(AF_INET6, buf, out, sizeof out)) return std::string(out);
  return std::nullopt;
}

struct HostPort {
  std::string host;
  std::string port;
};

// "host:port" or "[v6]:port"; nullopt when the text has no port or too many colons.
std::optional<HostPort> splitHostPort(std::string_view s) {
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    // A bracketed host must be followed by a colon: "[::1]" alone is refused here, and the caller
    // then takes it as a host without a port.
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return std::nullopt;
    const auto port = s.substr(close + 2);
    if (port.find(':') != std::string_view::npos) return std::nullopt;
    return HostPort{std::string(s.substr(1, close - 1)), std::string(port)};
  }
  const auto colon = s.find(':');
  // More than one colon outside brackets means a bare IPv6 address such as "::1", where no colon
  // can be told to start a port.
  if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  if (s.substr(0, colon).find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(s.substr(0, colon)), std::string(s.substr(colon + 1))};
}

bool validPort(std::string_view port) {
  // Five digits at most keep n at 99999 or below, so the sum cannot overflow before the range
  // check.
  if (port.empty() || port.size() > 5) return false;
  long n = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= 65535;
}

std::string joinHostPort(const std::string& host, const std::string& port) {
  // A colon in the host means IPv6, and without brackets its last group would read as the port.
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

}  // namespace

std::string parseOllamaHost(std::string_view value) {
  const std::string_view s = trimQuotes(trimBlanks(value));
  if (s.empty()) return kDefaultLocalModelServer;

  std::string scheme = "http";
  std::string_view default_port = kDefaultPort;
  std::string_view rest = s;
  if (const auto sep = s.find("://"); sep != std::string_view::npos) {
    scheme = std::string(s.substr(0, sep));
    rest = s.substr(sep + 3);
    if (scheme == "http") default_port = "80";
    if (scheme == "https") default_port = "443";
  }
  std::string_view path;
  // The path has to go before the host is split, or a colon in it would be counted as a port
  // separator.
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    path = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
  }

  std::string host;
  std::string port;
  if (auto hp = splitHostPort(rest)) {
    host = std::move(hp->host);
    port = std::move(hp->port);
  } else {
    host = std::string(kDefaultHost);
    port = std::string(default_port);
    std::string_view bare = rest;
    while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
    while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
    if (auto ip = canonicalIp(bare)) {
      host = *ip;
    } else if (!rest.empty()) {
      host = std::string(rest);
    }
  }
  // Covers an empty port ("localhost:") as well as a bad one: "localhost:99999" becomes
  // "localhost:11434".
  if (!validPort(port)) port = std::string(default_port);
  // An empty host means this machine, as the server's tool dials it.
  if (host.empty()) host = std::string(kDefaultHost);
  // Hosts that came with a port have not been normalised yet; a host name is no IP address and
  // stays as written.
  if (auto ip = canonicalIp(host)) host = *ip;

  std::string base = scheme + "://" + joinHostPort(host, port);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!path.empty()) base += "/" + std::string(path);
  return base;
}

LocalModelServer::LocalModelServer() {
  // getenv gives null for an unset variable, which is read like a blank value.
  const char* value = std::getenv(kOllamaHostVariable);
  base_url_ = parseOllamaHost(value ? value : "");
}

LocalModelServer::LocalModelServer(std::string base_url) : base_url_(std::move(base_url)) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

}  // namespace kestrowan::ai
