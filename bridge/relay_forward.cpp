/*
 * Carries the page's requests to one of the held servers and the replies back. relayAddressOf()
 * splits the target into a server name and the rest, RelayTarget supplies the base, and two
 * filters decide which header fields cross in each direction. serveRelay() streams an ordinary
 * request through callbacks of the HTTP client and returns whether the page's connection can carry
 * another request. serveRelaySocket() writes the WebSocket handshake itself on a raw connection
 * and then copies bytes both ways until a side closes, a write fails or both fall idle. Both
 * expect the request head to be consumed from the stream already, since they treat what is
 * buffered as body or frames.
 */
#include "bridge/relay_forward.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "base/unique_fd.h"

namespace kestrowan::bridge {
namespace {

// A name outside this list is answered with 404 before the target is asked for a base.
constexpr std::array<std::string_view, 4> kServers = {"school", "sync", "student_web", "admin"};
// As long as the page waits for its largest upload.
constexpr auto kRelayTimeout = std::chrono::minutes(30);
// Limits each wait on a peer, not a whole transfer.
constexpr auto kIoPatience = std::chrono::seconds(30);
constexpr size_t kReadPiece = 256 * 1024;
// Spent up to twice: once on connecting and once more on the server's answer to the upgrade.
constexpr auto kSocketConnectTime = std::chrono::seconds(10);
constexpr auto kSocketIdle = std::chrono::minutes(10);
constexpr size_t kMaxReplyHead = 16 * 1024;

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The field names a Connection field lists, which belong to that one hop too.
std::set<std::string> connectionTokens(const base::HttpHeaders& headers) {
  std::set<std::string> names;
  for (const auto& [name, value] : headers) {
    if (lower(name) != "connection") continue;
    size_t start = 0;
    while (start <= value.size()) {
      // The last token has no comma, so the end of the value stands in for it. "close, X-Foo"
      // gives "close" from 0 to 5 and "x-foo" from 6 to 12; start then becomes 13 and the loop
      // ends.
      const size_t comma = std::min(value.find(',', start), value.size());
      std::string token = lower(value.substr(start, comma - start));
      token.erase(0, token.find_first_not_of(" \t"));
      token.erase(token.find_last_not_of(" \t") + 1);
      if (!token.empty()) names.insert(token);
      start = comma + 1;
    }
  }
  return names;
}

// Expects a lower-case name. Content-Length is in the set although it is not a hop-by-hop field,
// because the relay frames the bodies anew and a copied length could contradict that framing.
bool hopByHop(const std::string& lower_name) {
  static const std::set<std::string> kNames = {"connection", "keep-alive", "proxy-connection", "proxy-authorization",
                                               "proxy-authenticate", "te", "trailer", "transfer-encoding",
                                               "upgrade", "content-length"};
  return kNames.count(lower_name) > 0;
}

std::string pathOfBase(std::string_view base) {
  const size_t scheme = base.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t slash = base.find('/', start);
  return slash == std::string_view::npos ? std::string() : std::string(base.substr(slash));
}

// A relayed Location, or nullopt when it would send the page elsewhere.
std::optional<std::string> relayedLocation(std::string_view location, std::string_view base,
                                           std::string_view relay_prefix) {
  if (location.size() >= base.size() && location.substr(0, base.size()) == base &&
      (location.size() == base.size() || location[base.size()] == '/' || location[base.size()] == '?')) {
    return std::string(relay_prefix) + std::string(location.substr(base.size()));
  }
  // "//host/x" names another host and also starts with "/", so it has to be caught before the next
  // test.
  if (location.starts_with("//")) return std::nullopt;
  if (location.starts_with("/")) {
    const std::string base_path = pathOfBase(base);
    if (base_path.empty()) return std::string(relay_prefix) + std::string(location);
    // The base's path is already implied by the relay prefix and is cut off: for base path "/api",
    // "/api/x" becomes the prefix plus "/x". A path outside it cannot be reached through the
    // relay.
    if (location.starts_with(base_path + "/")) return std::string(relay_prefix) + std::string(location.substr(base_path.size()));
    return std::nullopt;
  }
  // A relative reference resolves against the relayed address as against the server's own.
  const size_t colon = location.find(':');
  // A colon before the first "/", "?" or "#" ends a scheme, as in "mailto:x"; in "a/b:c" it is
  // part of the path.
  if (colon != std::string_view::npos && location.find_first_of("/?#") > colon) return std::nullopt;
  return std::string(location);
}

// Ends a relayed request when the page hangs up, so a request the page gave up on does not keep
// waiting on the server.
class HangUpWatch {
 public:
  HangUpWatch(int page_fd, std::shared_ptr<base::CancelToken> cancel)
      : stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_([this, page_fd, cancel] {
          // POLLIN is not asked for on the page's socket, so bytes that the page sends do not wake
          // the thread and stay there for the stream. A page that only shuts down its sending side
          // counts as hung up too.
          pollfd polls[2] = {{page_fd, POLLRDHUP, 0}, {stop_.get(), POLLIN, 0}};
          for (;;) {
            const int n = ::poll(polls, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            // The stop signal is looked at before the page, so a hang-up seen together with it no
            // longer cancels.
            if (n < 0 || polls[1].revents) return;
            if (polls[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
              cancel->cancel();
              return;
            }
          }
        }) {}
  ~HangUpWatch() {
    const uint64_t one = 1;
    // Wakes the poll, which has no time-out; without this write the join would wait until the page
    // hung up.
    [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
  // The thread holds this object's address, so it must not be copied.
  HangUpWatch(const HangUpWatch&) = delete;
  HangUpWatch& operator=(const HangUpWatch&) = delete;

 private:
  // Declared before the thread, because members are built in this order and the thread polls this
  // descriptor as soon as it starts.
  base::UniqueFd stop_;
  std::thread thread_;
};

// `extra` is empty or whole field lines, each with its own CRLF, since the CRLF added after it
// ends the head.
bool sendPlain(HttpStream& stream, int status, std::string_view reason, std::string_view extra, std::string_view body) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n" + std::string(extra) + "\r\n";
  return stream.sendAll(head, body, kIoPatience);
}

// "host:port" of a base, and the path its requests start with.
std::pair<std::string, std::string> authorityAndPath(std::string_view base) {
  const size_t scheme = base.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t slash = std::min(base.find('/', start), base.size());
  return {std::string(base.substr(start, slash - start)), std::string(base.substr(slash))};
}

}  // namespace

// The whole Upgrade value must be "websocket" in any case; a list of several protocols does not
// match.
bool asksForUpgrade(const RequestHead& req) {
  const std::string* upgrade = req.header("upgrade");
  return req.method == "GET" && upgrade && lower(*upgrade) == "websocket";
}

void serveRelaySocket(HttpStream& stream, const RequestHead& req, RelayTarget& target) {
  const auto address = relayAddressOf(req.target);
  if (!address) {
    sendPlain(stream, 404, "Not Found", "Connection: close\r\n", "not found");
    return;
  }
  const std::string base = target.relayBase(address->server);
  // This text is what the page gets when no base is held; otherwise connectRaw receives the string
  // for its own message.
  std::string error = "no server address";
  std::unique_ptr<base::RawConnection> server;
  if (!base.empty()) server = target.relayClient().connectRaw(base, kSocketConnectTime, error);
  if (!server) {
    sendPlain(stream, 502, "Bad Gateway", std::string(kRelayFailureHeader) + ": unreachable\r\nConnection: close\r\n", error);
    return;
  }

  const auto [authority, base_path] = authorityAndPath(base);
  std::string rest = address->rest.empty() || address->rest.front() == '?' ? "/" + address->rest : address->rest;
  std::string head = "GET " + base_path + rest + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  for (const auto& [name, value] : forwardedRequestHeaders(req)) head += name + ": " + value + "\r\n";
  // The filter has removed the page's own Upgrade and Connection, so they are written again for
  // this hop. The Sec-WebSocket fields are not among the names it removes, so the server can
  // answer the page's own key.
  head += "Upgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  if (!server->sendAll(head, kIoPatience)) return;

  // The server's answer to the upgrade, and what followed it.
  std::string from_server;
  size_t head_end = std::string::npos;
  // One deadline for the whole reply head, so a server that sends it in small pieces gains no
  // time.
  const auto give_up = std::chrono::steady_clock::now() + kSocketConnectTime;
  while ((head_end = from_server.find("\r\n\r\n")) == std::string::npos) {
    if (from_server.size() > kMaxReplyHead || std::chrono::steady_clock::now() >= give_up) return;
    pollfd p{server->fd(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    // Time may pass between the check above and this call; at least 1 ms is used because a
    // negative time-out would wait without limit.
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) < 0 && errno != EINTR) return;
    // The last bytes may arrive together with the close, so a head completed by them is still
    // used.
    if (!server->receive(from_server) && from_server.find("\r\n\r\n") == std::string::npos) {
      sendPlain(stream, 502, "Bad Gateway", "Connection: close\r\n", "the server closed the connection");
      return;
    }
  }
  // Keeps the CRLF of the last field line, so the loop below finds an end for every line. Anything
  // after the blank line already belongs to the upgraded connection and stays in from_server.
  const std::string reply_head = from_server.substr(0, head_end + 2);
  from_server.erase(0, head_end + 4);
  const size_t line_end = reply_head.find("\r\n");
  const std::string status_line = reply_head.substr(0, line_end);
  base::HttpHeaders reply_headers;
  for (size_t at = line_end + 2; at < reply_head.size();) {
    const size_t end = reply_head.find("\r\n", at);
    const std::string line = reply_head.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    reply_headers.emplace_back(line.substr(0, colon), value);
  }
  // "HTTP/1.1 101" is 12 characters long. Without a blank in the line, npos + 1 wraps to 0 and the
  // comparison sees "HTT", which does not match.
  const bool switched = status_line.size() >= 12 && status_line.compare(0, 5, "HTTP/") == 0 &&
                        status_line.substr(status_line.find(' ') + 1, 3) == "101";
  std::string to_page;
  if (switched) {
    to_page = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    for (const auto& [name, value] : reply_headers) {
      const std::string key = lower(name);
      // Upgrade and Connection are dropped here because the head begun above already has them. The
      // cookie fields are kept from the page for the same reason as in returnedReplyHeaders().
      if (hopByHop(key) || key == "set-cookie" || key == "set-cookie2" || key == "clear-site-data") continue;
      to_page += name + ": " + value + "\r\n";
    }
  } else {
    to_page = status_line + "\r\n";
    for (const auto& line : returnedReplyHeaders(reply_headers, base, std::string(kRelayPrefix) + address->server)) {
      to_page += line + "\r\n";
    }
    // A refusal is passed on with the server's status and fields but without its body, hence the
    // length of 0.
    to_page += "Content-Length: 0\r\nConnection: close\r\n";
  }
  to_page += "\r\n";
  // Frames that the server sent right behind its 101 go out with the head, ahead of anything read
  // later.
  if (!stream.sendAll(to_page, switched ? std::string_view(from_server) : std::string_view(), kIoPatience) || !switched) {
    return;
  }

  // Frames both ways, as bytes; each side is written out before more is read from the other.
  std::string from_page = stream.takeBuffered();
  if (!from_page.empty() && !server->sendAll(from_page, kIoPatience)) return;
  auto idle_until = std::chrono::steady_clock::now() + kSocketIdle;
  char chunk[64 * 1024];
  for (;;) {
    pollfd polls[2] = {{stream.fd(), POLLIN, 0}, {server->fd(), POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idle_until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // At most ten minutes, or 600,000 ms, which fits an int.
    const int n = ::poll(polls, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (polls[0].revents) {
      // A hang-up or error sets revents too, and this read tells them apart. It must not wait,
      // since the stream may have made the socket blocking.
      const ssize_t got = ::recv(stream.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
      if (got > 0 && !server->sendAll(std::string_view(chunk, static_cast<size_t>(got)), kIoPatience)) return;
    }
    if (polls[1].revents) {
      std::string piece;
      const bool open = server->receive(piece);
      // The server's last bytes can come with its close, so they are passed on before the loop
      // ends.
      if (!piece.empty() && !stream.sendAll(piece, {}, kIoPatience)) return;
      if (!open) return;
    }
    // Traffic in either direction restarts the idle time for both.
    idle_until = std::chrono::steady_clock::now() + kSocketIdle;
  }
}

// Takes the target as sent, so "/bridge/relay/sync/a%2Fb?x" gives "sync" and "/a%2Fb?x" with the
// escape intact, where decoding would have made it a separate path segment.
std::optional<RelayAddress> relayAddressOf(std::string_view target) {
  if (!target.starts_with(kRelayPrefix)) return std::nullopt;
  target.remove_prefix(kRelayPrefix.size());
  const size_t end = std::min(target.find_first_of("/?"), target.size());
  const std::string_view server = target.substr(0, end);
  if (std::find(kServers.begin(), kServers.end(), server) == kServers.end()) return std::nullopt;
  const std::string_view rest = target.substr(end);
  // The rest is pasted into a URL and a request line, where a blank or line break would end the
  // target early and "#" would begin a fragment.
  if (std::any_of(rest.begin(), rest.end(), [](unsigned char c) { return c >= 0x80 || c <= 0x20 || c == '#' || c == '\\'; })) {
    return std::nullopt;
  }
  return RelayAddress{std::string(server), std::string(rest)};
}

std::string relayedUrl(std::string_view base, std::string_view rest) {
  std::string url(base);
  if (rest.empty() || rest.front() == '?') url += '/';
  url += rest;
  return url;
}

base::HttpHeaders forwardedRequestHeaders(const RequestHead& req) {
  base::HttpHeaders raw(req.headers.begin(), req.headers.end());
  const std::set<std::string> listed = connectionTokens(raw);
  base::HttpHeaders out;
  for (const auto& [name, value] : req.headers) {
    // RequestHead holds names in lower case, so they are compared as they are. Cookie, Host and
    // Origin belong to the page's connection with the program; an Authorization field passes
    // unless Connection lists it.
    if (name == "cookie" || name == "host" || name == "origin" || name == "expect" || hopByHop(name) || listed.count(name)) {
      continue;
    }
    out.emplace_back(name, value);
  }
  return out;
}

std::vector<std::string> returnedReplyHeaders(const base::HttpHeaders& headers, std::string_view base,
                                              std::string_view relay_prefix) {
  const std::set<std::string> listed = connectionTokens(headers);
  // The marker means that no server answered, so a server's own field of that name is removed to
  // keep the meaning.
  const std::string marker = lower(kRelayFailureHeader);
  std::vector<std::string> out;
  for (const auto& [name, value] : headers) {
    const std::string key = lower(name);
    // Cookies and site-data orders would land on the program's own origin, not the server's.
    if (hopByHop(key) || listed.count(key) || key == "set-cookie" || key == "set-cookie2" || key == "clear-site-data" ||
        key == marker) {
      continue;
    }
    if (key == "location") {
      // A Location that would lead away from the relay is left out, while the status still reaches
      // the page.
      if (auto moved = relayedLocation(value, base, relay_prefix)) out.push_back(name + ": " + *moved);
      continue;
    }
    out.push_back(name + ": " + value);
  }
  // Opened as a page (a link, a frame), a relayed reply runs nothing as the program's own.
  out.emplace_back("Content-Security-Policy: sandbox");
  // Each line is returned without its CRLF, which the callers add.
  out.emplace_back("X-Content-Type-Options: nosniff");
  return out;
}

bool serveRelay(HttpStream& stream, const RequestHead& req, const BodyFraming& framing, RelayTarget& target) {
  const auto address = relayAddressOf(req.target);
  std::string body_in;
  if (framing.kind == BodyFraming::Kind::kChunked) {
    // Chunked uploads are rare from a page; they are read whole, within the ordinary bound.
    const auto read = stream.readBody(framing, 64ull << 20, kIoPatience, body_in);
    if (read == HttpStream::Status::kTooLarge) {
      sendPlain(stream, 413, "Payload Too Large", "Connection: close\r\n", "payload too large");
      return false;
    }
    if (read != HttpStream::Status::kOk) return false;
  }
  // A body with a declared length is still on the page's connection at this point. An answer given
  // without reading it must close the connection, or the body would be parsed as the next request.
  const bool unread_body = framing.kind == BodyFraming::Kind::kLength;
  if (!address) {
    sendPlain(stream, 404, "Not Found", unread_body ? "Connection: close\r\n" : "", "not found");
    return !unread_body;
  }
  const std::string base = target.relayBase(address->server);
  if (base.empty()) {
    sendPlain(stream, 502, "Bad Gateway", std::string(kRelayFailureHeader) + ": unreachable\r\n" +
              (unread_body ? "Connection: close\r\n" : ""), "no server address");
    return !unread_body;
  }

  base::HttpRequest request;
  request.method = req.method;
  request.url = relayedUrl(base, address->rest);
  request.headers = forwardedRequestHeaders(req);
  request.timeout = kRelayTimeout;
  request.max_body = base::kMaxFileReplyBytes;
  request.cancel = std::make_shared<base::CancelToken>();
  request.body = std::move(body_in);

  // An upload goes on as it comes from the page, in order.
  uint64_t taken = 0;
  bool body_failed = false;
  if (unread_body) {
    auto source = std::make_shared<base::PartSource>();
    source->size = static_cast<int64_t>(framing.length);
    // Captures locals by reference, as do the two callbacks below, so the request must not be used
    // after this function returns.
    source->read_at = [&](int64_t offset, char* buffer, size_t length) -> int64_t {
      // Bytes taken from the page cannot be read again: after 1000 bytes only offset 1000 is
      // accepted, and a restart from 0 fails. The comma sets the flag before -1 is returned.
      if (static_cast<uint64_t>(offset) != taken) return body_failed = true, -1;
      const uint64_t left = framing.length - taken;
      if (left == 0) return 0;
      std::string piece;
      // May deliver less than asked for, but no more than the caller's buffer holds or the
      // declared body still has.
      const size_t want = static_cast<size_t>(std::min<uint64_t>({left, length, kReadPiece}));
      if (stream.readSome(want, kIoPatience, piece) != HttpStream::Status::kOk) return body_failed = true, -1;
      std::copy(piece.begin(), piece.end(), buffer);
      taken += piece.size();
      return static_cast<int64_t>(piece.size());
    };
    request.body_source = std::move(source);
  }

  const bool head_only = req.method == "HEAD";
  const std::string relay_prefix = std::string(kRelayPrefix) + address->server;
  bool head_sent = false;
  bool chunked = false;
  bool page_gone = false;
  request.on_head = [&](int status, std::string_view reason, const base::HttpHeaders& headers) {
    // Replies to HEAD and those with 204 or 304 have no body, so chunk framing, even just its
    // final chunk, would be read as the start of the next reply.
    chunked = !head_only && status != 204 && status != 304;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + (reason.empty() ? std::string("Status") : std::string(reason)) + "\r\n";
    for (const auto& line : returnedReplyHeaders(headers, base, relay_prefix)) head += line + "\r\n";
    if (chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      for (const auto& [name, value] : headers) {
        // returnedReplyHeaders() removes the length; for HEAD it still tells the page the size of
        // the body that GET would bring.
        if (lower(name) == "content-length") head += "Content-Length: " + value + "\r\n";
      }
    }
    head += "\r\n";
    // Set before sending, because even a partly written head rules out a second reply such as the
    // 502 below.
    head_sent = true;
    page_gone = !stream.sendAll(head, {}, kIoPatience);
  };
  request.on_body = [&](std::string_view data) {
    if (page_gone) return false;
    // An empty piece would be written as size 0, which ends a chunked body.
    if (!chunked || data.empty()) return true;
    char size[24];
    // The size is in hex, so 4096 bytes are announced as "1000".
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    const std::string framed = std::string(data) + "\r\n";
    page_gone = !stream.sendAll(std::string_view(size, static_cast<size_t>(n)), framed, kIoPatience);
    return !page_gone;
  };

  base::HttpResponse response;
  {
    // The block ends the watch and joins its thread as soon as send() returns, so a later hang-up
    // no longer cancels anything.
    HangUpWatch watch(stream.fd(), request.cancel);
    response = target.relayClient().send(request);
  }
  // An upload the server did not read to its end leaves its rest on the connection.
  const bool body_left = unread_body && taken < framing.length;
  if (head_sent) {
    // The status has already gone out, so a failure can only be shown by leaving out the final
    // chunk and giving up the connection.
    if (!response.ok() || page_gone) return false;
    if (chunked && !stream.sendAll("0\r\n\r\n", {}, kIoPatience)) return false;
    return !body_left;
  }
  // The page's own upload broke off, so no reply is sent.
  if (page_gone || body_failed) return false;
  // No reply head came from the server; the marker sets this 502 apart from one that the server
  // sent itself.
  sendPlain(stream, 502, "Bad Gateway",
            std::string(kRelayFailureHeader) + ": unreachable\r\n" + (body_left ? "Connection: close\r\n" : ""),
            response.error);
  return !body_left;
}

}  // namespace kestrowan::bridge
