#include "bridge/bridge_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/blocking_queue.h"
#include "base/log.h"
#include "base/listener_owner.h"
#include "base/uuid.h"
#include "bridge/http_head.h"
#include "bridge/http_stream.h"
#include "bridge/relay_forward.h"

namespace kestrowan::bridge {
namespace {

constexpr auto kHeartbeat = std::chrono::seconds(15);
constexpr size_t kEventBacklog = 1000;
constexpr uint64_t kMaxBody = kMaxCallBody;
constexpr auto kIoPatience = std::chrono::seconds(30);
// Connections that have not yet shown a request that passes the guard cost a descriptor and a
// small buffer each, and no thread; beyond this many the oldest is closed for the newest, so
// that connections which never finish their head cannot crowd out the page.
constexpr size_t kMaxPendingConnections = 1024;
// Connections that passed the guard each have a thread of their own.
constexpr size_t kMaxServingConnections = 256;
constexpr int kAcceptsPerRound = 32;

using EventQueue = base::BlockingQueue<std::string>;

std::string hexSecret() {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string raw = base::randomBytes(32);
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    pos = end + 1;
  }
  return {};
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

struct Reply {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
  std::string_view body_view;  // used instead of `body` when set (embedded files are not copied)
  std::vector<std::string> headers;
  bool close = false;
};

Reply textReply(int status, std::string text) {
  Reply r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

std::string replyHead(const Reply& r, size_t length, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) + "\r\n";
  head += "Content-Type: " + r.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  for (const auto& h : r.headers) head += h + "\r\n";
  if (!keep_alive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

bool isOperationName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

bool asksForEventStream(const RequestHead& req) {
  const std::string* accept = req.header("accept");
  if (!accept) return false;
  std::string lowered(*accept);
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered.find("text/event-stream") != std::string::npos;
}

// "<scheme>127.0.0.1:<port>" or "<scheme>localhost:<port>", told apart without building either
// on every request.
bool namesThisServer(std::string_view value, std::string_view scheme, std::string_view port) {
  if (port.empty() || !value.starts_with(scheme)) return false;
  value.remove_prefix(scheme.size());
  for (const std::string_view host : {std::string_view("127.0.0.1:"), std::string_view("localhost:")}) {
    if (value.starts_with(host) && value.substr(host.size()) == port) return true;
  }
  return false;
}

void setNoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// What the listener thread and the connection threads share; the threads hold it, so it
// lives until the last of them ends.
class BridgeCore {
 public:
  BridgeCore(const AssetMap& assets, CallTarget& target, BridgeLimits chosen)
      : limits(chosen), assets_(assets), target_(target), launch_secret_(hexSecret()), session_token_(hexSecret()) {}

  // Pages keep their connections for hundreds of calls; an idle one is let go after its limit.
  const BridgeLimits limits;

  int port = 0;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string launchUrl() const { return origin() + "/?launch=" + launch_secret_; }

  enum class Verdict { kPass, kLaunch, kRefuse };
  struct Guarded {
    Verdict verdict;
    int status = 0;
    std::string text;
  };

  Guarded guard(const RequestHead& req) const {
    char digits[8];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), port);
    const std::string_view p(digits, ec == std::errc() ? static_cast<size_t>(end - digits) : 0);
    const std::string* host = req.header("host");
    if (!host || !namesThisServer(*host, "", p)) return {Verdict::kRefuse, 403, "forbidden host"};
    if (const std::string* o = req.header("origin")) {
      if (!namesThisServer(*o, "http://", p)) return {Verdict::kRefuse, 403, "forbidden origin"};
    }
    if (req.path == "/") {
      if (auto launch = queryParam(req.query, "launch")) {
        if (!constantTimeEquals(*launch, launch_secret_)) return {Verdict::kRefuse, 403, "forbidden"};
        return {Verdict::kLaunch, 0, {}};
      }
    }
    const std::string* cookie = req.header("cookie");
    if (!cookie || !constantTimeEquals(cookieValue(*cookie, kSessionCookieName), session_token_)) {
      return {Verdict::kRefuse, 403, "forbidden"};
    }
    return {Verdict::kPass, 0, {}};
  }

  // Serves one connection that passed the guard, request after request.
  void serve(HttpStream stream) {
    Clock::time_point idle_deadline = Clock::now() + limits.keep_alive_idle;
    for (;;) {
      size_t head_length = 0;
      const auto status = stream.readHead(idle_deadline, limits.head_time, head_length);
      if (status == HttpStream::Status::kTooLarge) {
        send(stream, textReply(431, "request head too large"), false, false);
        return;
      }
      if (status != HttpStream::Status::kOk) return;
      const auto req = parseRequestHead(std::string_view(stream.buffered()).substr(0, head_length));
      stream.consume(head_length);
      if (!req) {
        send(stream, textReply(400, "bad request"), false, false);
        return;
      }
      bool keep_alive = req->keepAlive();
      const bool head_only = req->method == "HEAD";
      Reply reply;
      const Guarded g = guard(*req);
      if (g.verdict == Verdict::kRefuse) {
        send(stream, textReply(g.status, g.text), false, head_only);
        return;
      }
      const bool is_call = req->method == "POST" && req->path.starts_with("/bridge/call/") &&
                           isOperationName(std::string_view(req->path).substr(13));
      const bool is_relay = std::string_view(req->target).starts_with(kRelayPrefix);
      // Operations that carry a document take a larger body than the others; a relayed upload is
      // passed on as it comes.
      const uint64_t max_body = is_call    ? std::max(kMaxBody, target_.maxCallBody(req->path.substr(13)))
                                : is_relay ? kMaxRelayBody
                                           : kMaxBody;
      const FramingOutcome framing = bodyFraming(*req, max_body);
      if (!framing.framing) {
        send(stream, textReply(framing.refusal_status, framing.refusal_status == 413 ? "payload too large" : "bad request"),
             false, head_only);
        return;
      }
      if (g.verdict == Verdict::kLaunch) {
        reply.status = 302;
        reply.headers.push_back(std::string("Set-Cookie: ") + kSessionCookieName + "=" + session_token_ +
                                "; Path=/; HttpOnly; SameSite=Strict");
        reply.headers.push_back("Location: /");
      } else if (is_call) {
        // A body past the ordinary bound is read, decoded and handled by one call at a time, so
        // several large documents never sit in memory together; the others wait their turn.
        std::unique_lock<std::mutex> one_large(large_call_, std::defer_lock);
        if (max_body > kMaxBody && (framing.framing->kind == BodyFraming::Kind::kChunked ||
                                    (framing.framing->kind == BodyFraming::Kind::kLength &&
                                     framing.framing->length > kMaxBody))) {
          one_large.lock();
        }
        if (const std::string* expect = req->header("expect"); expect && *expect == "100-continue") {
          if (!stream.sendAll("HTTP/1.1 100 Continue\r\n\r\n", {}, kIoPatience)) return;
        }
        std::string body;
        const auto read = stream.readBody(*framing.framing, max_body, kIoPatience, body);
        if (read == HttpStream::Status::kTooLarge) {
          send(stream, textReply(413, "payload too large"), false, false);
          return;
        }
        if (read != HttpStream::Status::kOk) {
          if (read == HttpStream::Status::kMalformed) send(stream, textReply(400, "bad request"), false, false);
          return;
        }
        reply = callReply(req->path.substr(13), body);
      } else if (is_relay && target_.relay() && asksForUpgrade(*req)) {
        serveRelaySocket(stream, *req, *target_.relay());
        return;
      } else if (is_relay && target_.relay()) {
        if (!serveRelay(stream, *req, *framing.framing, *target_.relay()) || !keep_alive) return;
        idle_deadline = Clock::now() + limits.keep_alive_idle;
        continue;
      } else if (framing.framing->kind != BodyFraming::Kind::kNone) {
        // A body nobody reads would be taken for the next request.
        reply = textReply(404, "not found");
        keep_alive = false;
      } else if (req->method == "GET" && req->path == "/bridge/events") {
        // Only an event source gets the endless stream: a picture or a frame pointed at it would
        // hold one of the page's few connections to this origin for good.
        if (!asksForEventStream(*req)) {
          reply = textReply(406, "not acceptable");
        } else {
          serveEvents(stream);
          return;
        }
      } else if ((req->method == "GET" || head_only) && req->path == "/bridge/operations") {
        base::Json names = base::Json::array();
        for (const auto& n : target_.operationNames()) names.push_back(n);
        reply.content_type = "application/json";
        reply.body = base::dumpJson(names);
      } else if (req->method == "GET" || head_only) {
        reply = assetReply(req->path);
      } else {
        reply = textReply(404, "not found");
      }
      if (!send(stream, reply, keep_alive, head_only) || !keep_alive) return;
      idle_deadline = Clock::now() + limits.keep_alive_idle;
    }
  }

  void publish(const std::string& name, const base::Json& payload) {
    const std::string frame = "event: " + name + "\ndata: " + base::dumpJson(payload) + "\n\n";
    std::lock_guard lock(mu_);
    for (auto& q : subscribers_) q->tryPush(frame);  // a page that stopped reading loses events, not memory
  }

  // --- bookkeeping of the connection threads

  // False when there is no room for another served connection.
  bool admit(int fd) {
    std::lock_guard lock(mu_);
    if (stopping_ || serving_.size() >= kMaxServingConnections) return false;
    serving_.insert(fd);
    return true;
  }
  void release(int fd) {
    std::lock_guard lock(mu_);
    serving_.erase(fd);
    all_done_.notify_all();
  }
  // Wakes every connection thread and waits a little for them to end; a call that is still
  // running finishes on its own, and its thread keeps this core alive.
  void stopServing(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    stopping_ = true;
    for (auto& q : subscribers_) q->close();
    for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
    all_done_.wait_until(lock, deadline, [&] { return serving_.empty(); });
  }

 private:
  bool send(HttpStream& stream, const Reply& r, bool keep_alive, bool head_only) {
    const std::string_view body = r.body_view.data() ? r.body_view : std::string_view(r.body);
    const std::string head = replyHead(r, body.size(), keep_alive && !r.close);
    return stream.sendAll(head, head_only ? std::string_view() : body, kIoPatience);
  }

  Reply callReply(const std::string& operation, const std::string& body) {
    CallOutcome outcome = target_.invoke(operation, body);
    Reply r;
    r.content_type = "application/json";
    if (outcome.ok && !outcome.result_text.empty()) {
      // Framed as dumpJson frames a result, without parsing the text back into a tree.
      constexpr std::string_view open = R"({"result":)";
      r.body.reserve(open.size() + outcome.result_text.size() + 1);
      r.body.append(open).append(outcome.result_text) += '}';
      return r;
    }
    base::Json json = base::Json::object();
    if (outcome.ok) {
      json["result"] = std::move(outcome.result);
    } else {
      json["error"] = outcome.error;
    }
    r.body = base::dumpJson(json);
    return r;
  }

  Reply assetReply(const std::string& path) const {
    const auto it = assets_.find(path);
    if (it == assets_.end()) return textReply(404, "not found");
    Reply r;
    r.content_type = std::string(it->second.content_type);
    r.body_view = it->second.bytes;
    if (r.body_view.data() == nullptr) r.body_view = std::string_view("", 0);
    r.headers.push_back("Cache-Control: no-cache");
    return r;
  }

  void serveEvents(HttpStream& stream) {
    auto queue = std::make_shared<EventQueue>(kEventBacklog);
    {
      std::lock_guard lock(mu_);
      if (stopping_) queue->close();
      subscribers_.push_back(queue);
    }
    const auto chunk = [&stream](std::string_view data) {
      char size[24];
      const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
      return stream.sendAll(std::string(size, static_cast<size_t>(n)) + std::string(data) + "\r\n", {}, kIoPatience);
    };
    bool open = stream.sendAll(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
        "Transfer-Encoding: chunked\r\n\r\n",
        {}, kIoPatience);
    while (open) {
      if (auto frame = queue->popFor(kHeartbeat)) {
        open = chunk(*frame);
      } else if (queue->closed()) {
        stream.sendAll("0\r\n\r\n", {}, kIoPatience);
        break;
      } else {
        open = chunk(": ping\n\n");
      }
    }
    std::lock_guard lock(mu_);
    subscribers_.remove(queue);
  }

  const AssetMap& assets_;
  CallTarget& target_;
  const std::string launch_secret_;
  const std::string session_token_;
  std::mutex mu_;
  std::mutex large_call_;
  std::condition_variable all_done_;
  std::set<int> serving_;
  std::list<std::shared_ptr<EventQueue>> subscribers_;
  bool stopping_ = false;
};

// The listener: accepts connections and reads their first request head without a thread of
// their own, so that connections that send slowly or not at all cost no thread. A connection
// whose head passes the guard moves to a thread of its own; any other is answered and closed.
class Listener {
 public:
  Listener(std::shared_ptr<BridgeCore> core, base::UniqueFd listen_fd)
      : core_(std::move(core)), listen_fd_(std::move(listen_fd)) {}

  std::optional<std::string> open() {
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!epoll_.valid() || !wake_.valid()) return std::string("cannot watch the listening socket: ") + std::strerror(errno);
    if (!watch(listen_fd_.get()) || !watch(wake_.get())) return std::string("cannot watch the listening socket: ") + std::strerror(errno);
    return std::nullopt;
  }

  void run() {
    epoll_event events[64];
    for (;;) {
      const int n = ::epoll_wait(epoll_.get(), events, 64, timeoutMillis());
      if (n < 0 && errno != EINTR) {
        base::logf("[Bridge] stopped accepting connections: {}", std::strerror(errno));
        return;
      }
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_.get()) return;
        if (fd == listen_fd_.get()) {
          acceptSome();
        } else {
          readPending(fd);
        }
      }
      closeOverdue();
    }
  }

  void wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  struct Pending {
    base::UniqueFd fd;
    std::string buffer;
    Clock::time_point deadline;
  };

  bool watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    return ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) == 0;
  }

  int timeoutMillis() const {
    if (order_.empty()) return -1;
    const auto& first = pending_.at(order_.front());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first.deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
  }

  // Accepts a bounded batch: under a stream of new connections the listener must come back to
  // the ones already accepted, whose heads may be waiting to be read.
  void acceptSome() {
    for (int i = 0; i < kAcceptsPerRound; ++i) {
      const int fd = ::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        adopt(base::UniqueFd(fd));
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: give up the oldest unfinished connection, or, when there is
        // none, turn the waiting one away, so the listener does not spin on it.
        if (!order_.empty()) {
          evictOldest();
          continue;
        }
        spare_.reset();
        const int turned = ::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (turned >= 0) ::close(turned);
        spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (turned >= 0) continue;
      }
      return;  // EAGAIN, or an error that the next readiness retries
    }
  }

  void adopt(base::UniqueFd fd) {
    // Another user's connection can never pass the cookie check: closed at once, it cannot
    // crowd the page's own connections out of the pending ones.
    if (const auto uid = base::loopbackPeerUid(fd.get()); uid && *uid != ::getuid()) return;
    setNoDelay(fd.get());
    const int raw = fd.get();
    if (!watch(raw)) return;
    order_.push_back(raw);
    pending_.emplace(raw, Pending{std::move(fd), {}, Clock::now() + core_->limits.head_time});
    readPending(raw);  // the head has often arrived with the connection, and then needs no room
    if (pending_.count(raw) && order_.size() > kMaxPendingConnections) evictOldest();
  }

  // The oldest unfinished connection gives way, but is read once more first: its head may have
  // come since it was last read, and closing it unread would reset a page's connection.
  void evictOldest() {
    const int fd = order_.front();
    readPending(fd);
    if (pending_.count(fd)) drop(fd);
  }

  void drop(int fd) {
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    order_.remove(fd);
    pending_.erase(fd);  // closes it
  }

  void closeOverdue() {
    const auto now = Clock::now();
    while (!order_.empty() && pending_.at(order_.front()).deadline <= now) drop(order_.front());
  }

  void readPending(int fd) {
    auto it = pending_.find(fd);
    if (it == pending_.end()) return;
    Pending& p = it->second;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        p.buffer.append(chunk, static_cast<size_t>(n));
        if (p.buffer.size() > kMaxRequestHead || findHeadEnd(p.buffer) > 0) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // wait for more
      drop(fd);  // closed or failed before a whole head came
      return;
    }
    const size_t head_length = findHeadEnd(p.buffer);
    if (head_length == 0 || head_length > kMaxRequestHead) {
      refuse(fd, 431, "request head too large");
      return;
    }
    const auto req = parseRequestHead(std::string_view(p.buffer).substr(0, head_length));
    if (!req) {
      refuse(fd, 400, "bad request");
      return;
    }
    const auto g = core_->guard(*req);
    if (g.verdict == BridgeCore::Verdict::kRefuse) {
      refuse(fd, g.status, g.text);
      return;
    }
    handOver(fd);
  }

  // Answers on the listener's own thread, without waiting: the answer is small and the
  // connection is closed whatever happens to it.
  void refuse(int fd, int status, const std::string& text) {
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\nConnection: close\r\n\r\n" + text;
    [[maybe_unused]] const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
  }

  void handOver(int fd) {
    auto node = pending_.extract(fd);
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    order_.remove(fd);
    Pending p = std::move(node.mapped());
    if (!core_->admit(fd)) {
      const std::string reply =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy";
      [[maybe_unused]] const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      return;
    }
    try {
      std::thread([core = core_, fd = std::move(p.fd), buffer = std::move(p.buffer)]() mutable {
        const int raw = fd.get();
        core->serve(HttpStream(std::move(fd), std::move(buffer)));
        core->release(raw);
      }).detach();
    } catch (const std::system_error& e) {
      base::logf("[Bridge] no thread for a connection: {}", e.what());
      core_->release(fd);
    }
  }

  std::shared_ptr<BridgeCore> core_;
  base::UniqueFd listen_fd_;
  base::UniqueFd epoll_;
  base::UniqueFd wake_;
  base::UniqueFd spare_;  // held back so that a full descriptor table can still turn a connection away
  std::unordered_map<int, Pending> pending_;
  std::list<int> order_;  // pending connections, oldest first (their deadlines come in this order)
};

std::optional<base::UniqueFd> listenOn(int port, std::string& error) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

}  // namespace

int bridgePortFromEnv() {
  const char* raw = std::getenv("KESTROWAN_UI_PORT");
  if (!raw || !*raw) return kDefaultUiPort;
  char* end = nullptr;
  const long port = std::strtol(raw, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) return kDefaultUiPort;
  return static_cast<int>(port);
}

class BridgeServer::Impl {
 public:
  Impl(const AssetMap& assets, CallTarget& target, BridgeLimits limits)
      : core_(std::make_shared<BridgeCore>(assets, target, limits)) {}
  ~Impl() { stop(std::chrono::steady_clock::now() + std::chrono::seconds(5)); }

  std::optional<std::string> start(int port) {
    std::string error;
    auto fd = listenOn(port, error);
    if (!fd && port != 0) {
      // Someone else holds the fixed port: a free one serves as well, the window follows it.
      const std::string taken = error;
      fd = listenOn(0, error);
      if (fd) {
        base::logf("[Bridge] cannot listen on 127.0.0.1:{} ({}); serving on 127.0.0.1:{} instead", port, taken,
                   boundPort(fd->get()));
      }
    }
    if (!fd) return "cannot listen on 127.0.0.1" + (port ? ":" + std::to_string(port) : std::string()) + ": " + error;
    core_->port = boundPort(fd->get());
    listener_ = std::make_unique<Listener>(core_, std::move(*fd));
    if (auto err = listener_->open()) {
      listener_.reset();
      return err;
    }
    thread_ = std::thread([l = listener_.get()] { l->run(); });
    return std::nullopt;
  }

  void stop(std::chrono::steady_clock::time_point deadline) {
    if (!thread_.joinable()) return;
    listener_->wake();
    thread_.join();
    listener_.reset();  // closes the listening socket and every unfinished connection
    core_->stopServing(deadline);
  }

  int port() const { return core_->port; }
  std::string origin() const { return core_->origin(); }
  std::string launchUrl() const { return core_->launchUrl(); }
  void publish(const std::string& name, const base::Json& payload) { core_->publish(name, payload); }

 private:
  std::shared_ptr<BridgeCore> core_;
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
};

BridgeServer::BridgeServer(const AssetMap& assets, CallTarget& target, BridgeLimits limits)
    : impl_(std::make_unique<Impl>(assets, target, limits)) {}
BridgeServer::~BridgeServer() = default;
std::optional<std::string> BridgeServer::start(int port) { return impl_->start(port); }
void BridgeServer::stop(std::chrono::steady_clock::time_point deadline) { impl_->stop(deadline); }
int BridgeServer::port() const { return impl_->port(); }
std::string BridgeServer::launchUrl() const { return impl_->launchUrl(); }
std::string BridgeServer::origin() const { return impl_->origin(); }
void BridgeServer::publish(const std::string& name, const base::Json& payload) { impl_->publish(name, payload); }

}  // namespace kestrowan::bridge
