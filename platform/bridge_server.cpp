/*
 * Serves the page's assets, its calls into the bound CallTarget and a stream of events over HTTP
 * on the loopback address. Requests pass through guard before routing: the launch URL trades its
 * secret for a session cookie, and other requests need that cookie. Calls run on their
 * connection's own thread, while publish copies a frame into one bounded queue per open event
 * stream, which that stream's thread drains. The port is bound before the listening thread starts,
 * and stop closes the queues before it stops the server.
 */
#include "platform/bridge_server.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "base/blocking_queue.h"
#include "base/log.h"
#include "base/uuid.h"

namespace kestrowan::platform {
namespace {

constexpr auto kHeartbeat = std::chrono::seconds(15);
constexpr size_t kEventBacklog = 1000;

// 32 random bytes become 64 hex digits, high half first: 0x3f gives "3f". The result needs no
// escaping in a URL or a cookie.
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

// The contents are compared in a time that does not depend on where they differ. The length check
// may return early, and it also turns away a missing cookie, which arrives here as an empty
// string.
bool constantTimeEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// With the name "s", the header "a=1; s=xy" yields "xy": the first part does not match, the second
// does once its leading space is trimmed. The check for '=' right after the name keeps "sx=1" from
// matching. No match gives an empty string.
std::string cookieValue(const std::string& header, std::string_view name) {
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

// One thread per connection, so a call that blocks for minutes never holds up another.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      // Counted before the thread exists, so shutdown cannot see zero while a connection is about
      // to start.
      ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard lock(mu_);
      --running_;
      // Notified with the lock still held, so shutdown cannot return, and the queue be deleted, in
      // the middle of this call.
      idle_.notify_all();
    }).detach();
  }
  void shutdown() override {
    // Keep-alive connections notice the closed listener within the keep-alive timeout.
    std::unique_lock lock(mu_);
    // The limit of 5 s exceeds the 2 s keep-alive timeout set in start, so idle connections have
    // time to end.
    idle_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

using EventQueue = base::BlockingQueue<std::string>;

}  // namespace

// Unset, empty, non-numeric, partly numeric ("80x") and out-of-range values (70000) fall back to
// the default. 0 is accepted, and start takes it as a request for any free port.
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
  Impl(const AssetMap& assets, CallTarget& target)
      : assets_(assets), target_(target), launch_secret_(hexSecret()), session_token_(hexSecret()) {}

  // A thread that is still joinable when destroyed ends the program, so the destructor has to stop
  // the server itself.
  ~Impl() { stop(); }

  std::optional<std::string> start(int port) {
    server_.new_task_queue = [] { return new ThreadPerConnection(); };  // the library takes ownership
    server_.set_keep_alive_timeout(2);
    // 64 shifted left by 20 is 67,108,864 bytes, the largest request body accepted.
    server_.set_payload_max_length(64ull << 20);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return guard(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    server_.Get("/bridge/operations", [this](const httplib::Request&, httplib::Response& res) {
      base::Json names = base::Json::array();
      for (const auto& n : target_.operationNames()) names.push_back(n);
      res.set_content(base::dumpJson(names), "application/json");
    });
    server_.Post(R"(/bridge/call/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
      // For /bridge/call/Echo the captured group is "Echo". No lock is held here, so the target
      // must cope with calls from several connections at once. A failed outcome still answers with
      // status 200, and the page tells it by the "error" key.
      const CallOutcome outcome = target_.invoke(req.matches[1], req.body);
      base::Json reply = base::Json::object();
      if (outcome.ok) {
        reply["result"] = outcome.result;
      } else {
        reply["error"] = outcome.error;
      }
      res.set_content(base::dumpJson(reply), "application/json");
    });
    server_.Get("/bridge/events", [this](const httplib::Request&, httplib::Response& res) { serveEvents(res); });
    // Registered last because routes are tried in order, and this pattern would also match the two
    // bridge GET paths above.
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serveAsset(req, res); });

    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
      if (port_ <= 0) return "cannot listen on 127.0.0.1";
    } else {
      if (!server_.bind_to_port("127.0.0.1", port)) return "cannot listen on 127.0.0.1:" + std::to_string(port);
      port_ = port;
    }
    // port_ is set by now and not changed afterwards, so the connection threads read it without a
    // lock.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return std::nullopt;
  }

  void stop() {
    // Covers a server that never started, one whose bind failed and a repeated stop.
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(subscribers_mu_);
      stopping_ = true;
      // Closing wakes streams waiting in popFor. Left alone they could wait out the 15 s
      // heartbeat, longer than the 5 s that shutdown allows.
      for (auto& q : subscribers_) q->close();
    }
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string launchUrl() const { return origin() + "/?launch=" + launch_secret_; }

  void publish(const std::string& name, const base::Json& payload) {
    const std::string frame = "event: " + name + "\ndata: " + base::dumpJson(payload) + "\n\n";
    std::lock_guard lock(subscribers_mu_);
    for (auto& q : subscribers_) q->tryPush(frame);  // a page that stopped reading loses events, not memory
  }

 private:
  bool hostAllowed(const std::string& host) const {
    const std::string p = std::to_string(port_);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }

  bool guard(const httplib::Request& req, httplib::Response& res) {
    if (!hostAllowed(req.get_header_value("Host"))) return refuse(res, 403, "forbidden host");
    if (req.has_header("Origin")) {
      const std::string o = req.get_header_value("Origin");
      const std::string p = std::to_string(port_);
      if (o != "http://127.0.0.1:" + p && o != "http://localhost:" + p) return refuse(res, 403, "forbidden origin");
    }
    // Comes before the cookie check, since a browser opening the launch URL has no cookie yet. The
    // redirect takes the secret out of the address shown, and false tells the server that the
    // response is complete.
    if (req.path == "/" && req.has_param("launch")) {
      if (!constantTimeEquals(req.get_param_value("launch"), launch_secret_)) return refuse(res, 403, "forbidden");
      res.set_header("Set-Cookie", std::string(kSessionCookieName) + "=" + session_token_ +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect("/");
      return false;
    }
    if (!constantTimeEquals(cookieValue(req.get_header_value("Cookie"), kSessionCookieName), session_token_)) {
      return refuse(res, 403, "forbidden");
    }
    return true;
  }

  static bool refuse(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
    return false;
  }

  void serveAsset(const httplib::Request& req, httplib::Response& res) {
    auto it = assets_.find(req.path);
    if (it == assets_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(std::string(it->second.bytes), std::string(it->second.content_type));
    res.set_header("Cache-Control", "no-cache");
  }

  void serveEvents(httplib::Response& res) {
    auto queue = std::make_shared<EventQueue>(kEventBacklog);
    {
      std::lock_guard lock(subscribers_mu_);
      // Set under the same lock as in stop, so a stream opening during the stop is either in the
      // list when the queues are closed or closed here.
      if (stopping_) queue->close();
      subscribers_.push_back(queue);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue](size_t, httplib::DataSink& sink) {
          if (!sink.is_writable()) return false;
          // No frame means either a closed queue, which ends the stream, or 15 s of silence, which
          // sends a comment line that keeps the connection in use and reveals a page that has
          // gone.
          if (auto frame = queue->popFor(kHeartbeat)) return sink.write(frame->data(), frame->size());
          if (queue->closed()) return false;
          static constexpr char kPing[] = ": ping\n\n";
          return sink.write(kPing, sizeof kPing - 1);
        },
        [this, queue](bool) {
          std::lock_guard lock(subscribers_mu_);
          // Runs when the response is released, so publish no longer fills a queue without a
          // reader. The lambdas share ownership of the queue, which outlives its removal from the
          // list.
          subscribers_.remove(queue);
        });
  }

  // Held by reference, so both the assets and the target must outlive the server.
  const AssetMap& assets_;
  CallTarget& target_;
  const std::string launch_secret_;
  const std::string session_token_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex subscribers_mu_;
  std::list<std::shared_ptr<EventQueue>> subscribers_;
  bool stopping_ = false;
};

BridgeServer::BridgeServer(const AssetMap& assets, CallTarget& target)
    : impl_(std::make_unique<Impl>(assets, target)) {}
BridgeServer::~BridgeServer() = default;
std::optional<std::string> BridgeServer::start(int port) { return impl_->start(port); }
void BridgeServer::stop() { impl_->stop(); }
int BridgeServer::port() const { return impl_->port(); }
std::string BridgeServer::launchUrl() const { return impl_->launchUrl(); }
std::string BridgeServer::origin() const { return impl_->origin(); }
void BridgeServer::publish(const std::string& name, const base::Json& payload) { impl_->publish(name, payload); }

}  // namespace kestrowan::platform
