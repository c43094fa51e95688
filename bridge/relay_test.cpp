// The page's requests to the servers, relayed by the bridge: what goes to the server and what
// comes back, what never goes, and where a request can go at all.
#include "bridge/relay_forward.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "base/unique_fd.h"
#include "bridge/bridge_server.h"
#include "tests/fakes/listener_process.h"
#include "tests/fakes/loopback_listener.h"

namespace kestrowan::bridge {
namespace {

// A school server on a loopback address of its own that records what it gets.
class FakeServer {
 public:
  // One request as the handler got it. `target` is the raw path and query, still percent-encoded,
  // so tests can compare it byte for byte.
  struct Seen {
    std::string method, target, body;
    httplib::Headers headers;
  };
  // Returns only once the server is running, so a test can send to base() straight away. The port
  // is picked by the system, and `host` keeps each fake apart from the others.
  explicit FakeServer(const char* host) {
    server_.set_payload_max_length(64u << 20);
    // One request a connection, so the server's end does not wait on kept-alive connections.
    server_.set_keep_alive_max_count(1);
    // Runs on httplib's own threads while the test thread may call seen(), so both take mu_.
    // Recording comes before any branch, so redirected and missing paths are counted too.
    const auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.target, req.body, req.headers});
      }
      // The redirect goes wherever the `to` parameter says, which lets one handler serve every
      // Location case.
      if (req.path == "/api/moved") {
        res.status = 302;
        res.set_header("Location", req.get_param_value("to"));
        return;
      }
      res.status = req.path == "/api/missing" ? 404 : 201;
      res.set_header("Set-Cookie", "kestrowan_session=stolen; Path=/");
      res.set_header("Clear-Site-Data", "\"storage\"");
      res.set_header("X-Votes", "3");
      // The body reports how many bytes arrived, so a test can check an upload's length from the
      // reply as well as from seen().
      res.set_content("{\"echo\":" + std::to_string(req.body.size()) + "}", "application/json");
    };
    server_.Get(".*", record);
    server_.Post(".*", record);
    server_.Put(".*", record);
    server_.Delete(".*", record);
    // Binding comes before the thread starts because base_ needs the real port.
    port_ = server_.bind_to_any_port(host);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    base_ = std::string("http://") + host + ":" + std::to_string(port_);
  }
  // stop() has to come first: the thread sits in listen_after_bind() until then, and join() would
  // wait for ever.
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }
  const std::string& base() const { return base_; }
  // Hands out a copy made under the lock, so later requests do not change what a test is looking
  // at.
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::string base_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// A relay target whose bases a test can change while the bridge is running. The lock is needed
// because the bridge asks for a base while serving, away from the test thread that calls set().
class TestRelay : public RelayTarget {
 public:
  std::string relayBase(std::string_view server) override {
    std::lock_guard lock(mu_);
    // An unknown name and a base not yet set both give "", which the relay answers with 502.
    return server == "school" ? school : server == "sync" ? sync : "";
  }
  base::HttpClient& relayClient() override { return http_; }
  // Leaving out `sync_base` clears the sync address rather than keeping the earlier one.
  void set(std::string school_base, std::string sync_base = "") {
    std::lock_guard lock(mu_);
    school = std::move(school_base);
    sync = std::move(sync_base);
  }

 private:
  std::mutex mu_;
  std::string school, sync;
  base::HttpClient http_;
};

// Offers no callable operations, only the relay. `relay_` is public so that a test can set the
// bases after the bridge has been built on this target.
class RelayingTarget : public CallTarget {
 public:
  std::vector<std::string> operationNames() const override { return {}; }
  CallOutcome invoke(const std::string&, const std::string&) override { return {}; }
  RelayTarget* relay() override { return &relay_; }
  TestRelay relay_;
};

// Starts a bridge for each test and fetches the launch address once to get the session cookie,
// which page() then adds to the requests that are meant to pass the guard.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_["/"] = Asset{"text/html; charset=utf-8", "<title>kestrowan</title>"};
    ASSERT_FALSE(server_.start(0).has_value());
    // The client already holds host and port, so the origin is cut off the launch address and only
    // the path and query are sent.
    auto res = client().Get(server_.launchUrl().substr(server_.origin().size()));
    ASSERT_TRUE(res);
    const std::string set_cookie = res->get_header_value("Set-Cookie");
    // Keeps the name and value and drops the attributes: "a=b; Path=/" becomes "a=b", the form a
    // Cookie field takes.
    cookie_ = set_cookie.substr(0, set_cookie.find(';'));
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", server_.port());
    c.set_read_timeout(std::chrono::seconds(20));
    return c;
  }
  // The headers are a multimap and emplace adds to it, so an Origin or Host given in `extra` is
  // sent beside the usual one, not in its place.
  httplib::Headers page(httplib::Headers extra = {}) const {
    extra.emplace("Cookie", cookie_);
    extra.emplace("Origin", server_.origin());
    return extra;
  }

  AssetMap assets_;
  RelayingTarget target_;
  // Declared after assets_ and target_, which it is built from, and so destroyed before them.
  BridgeServer server_{assets_, target_};
  std::string cookie_;
};

TEST_F(RelayTest, PassesTheRequestOnAndTheReplyBackAsItCame) {
  FakeServer school("127.0.3.1");
  target_.relay_.set(school.base());
  // 3 MiB, that is 3145728 bytes, so the expected reply body is {"echo":3145728}.
  const std::string upload(3u << 20, 'x');
  auto posted = client().Post("/bridge/relay/school/api/plugins/knowledge/docs?page=2&q=%ED%95%99%EA%B5%90",
                              page({{"Authorization", "Bearer school-token"}, {"X-Page", "votes"}}), upload,
                              "application/octet-stream");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 201);
  EXPECT_EQ(posted->body, "{\"echo\":" + std::to_string(upload.size()) + "}");
  EXPECT_EQ(posted->get_header_value("X-Votes"), "3");
  EXPECT_EQ(posted->get_header_value("Content-Type"), "application/json");
  // The server's cookie and its order to clear stored data would land on the program's origin.
  EXPECT_FALSE(posted->has_header("Set-Cookie"));
  EXPECT_FALSE(posted->has_header("Clear-Site-Data"));
  // The fake server sends no such field, so this one is the bridge's own addition. It keeps a
  // reply opened as a document from running as part of the program's origin.
  EXPECT_EQ(posted->get_header_value("Content-Security-Policy"), "sandbox");

  auto missing = client().Delete("/bridge/relay/school/api/missing", page({{"Authorization", "Bearer school-token"}}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A 404 from the server itself must not carry the relay's mark, or the page would take a
  // reachable server for an absent one.
  EXPECT_FALSE(missing->has_header(std::string(kRelayFailureHeader).c_str()));

  const auto seen = school.seen();
  // ASSERT rather than EXPECT, since the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/plugins/knowledge/docs?page=2&q=%ED%95%99%EA%B5%90");
  EXPECT_EQ(seen[0].body, upload);
  const auto header = [&](const char* name) {
    auto it = seen[0].headers.find(name);
    return it == seen[0].headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Authorization"), "Bearer school-token");
  EXPECT_EQ(header("X-Page"), "votes");
  EXPECT_EQ(header("Content-Type"), "application/octet-stream");
  // page() put both Cookie and Origin on the request, so their absence here shows that the relay
  // removed them.
  EXPECT_EQ(header("Cookie"), "<none>");
  EXPECT_EQ(header("Origin"), "<none>");
  EXPECT_EQ(header("Host"), school.base().substr(7));
  EXPECT_EQ(seen[1].method, "DELETE");
}

// The bridge's guard stands before the relay: without the page's cookie, from another origin or
// for another host, nothing reaches the server.
TEST_F(RelayTest, UnguardedRequestsReachNoServer) {
  FakeServer school("127.0.3.2");
  target_.relay_.set(school.base());
  const std::string port = std::to_string(server_.port());
  // In order: no credentials at all, a made-up cookie, a foreign Origin and a foreign Host. The
  // last two carry the valid cookie, so it is not the cookie that gets them refused.
  const httplib::Headers cases[] = {
      {},
      {{"Cookie", "kestrowan_session=forged"}},
      page({{"Origin", "http://evil.example"}}),
      page({{"Host", "evil.example:" + port}}),
  };
  for (const auto& headers : cases) {
    auto res = client().Get("/bridge/relay/school/api/core/users", headers);
    ASSERT_TRUE(res);
    // Two Host fields (the client adds its own) are refused before the guard is asked.
    EXPECT_TRUE(res->status == 403 || res->status == 400) << res->status;
  }
  // The status alone would not show whether a request had been passed on before the refusal; the
  // server's empty record does.
  EXPECT_TRUE(school.seen().empty());
}

// Whatever the path names, the request goes to the held base; a redirect within it stays on the
// relay and one elsewhere is not followed by the page.
TEST_F(RelayTest, APathNamingAnotherHostStaysOnTheHeldBase) {
  FakeServer school("127.0.3.3");
  FakeServer elsewhere("127.0.3.4");
  target_.relay_.set(school.base());
  const std::string other = elsewhere.base().substr(7);  // host:port
  // The slash after the server's name ends the host part, so "/@host" and "//host" remain plain
  // path text behind the held base. Dot segments are resolved before sending and cannot climb
  // above the root. Without that slash, "school@host" is just a name that no relayed server has,
  // hence 404.
  struct Case {
    std::string target;
    int status;
    std::string reaches;  // the target the school server sees; "" when nothing reaches it
  } cases[] = {
      {"/bridge/relay/school//" + other + "/api/x", 201, "//" + other + "/api/x"},
      {"/bridge/relay/school/http://" + other + "/api/x", 201, "/http://" + other + "/api/x"},
      {"/bridge/relay/school/@" + other + "/api/x", 201, "/@" + other + "/api/x"},
      {"/bridge/relay/school/../../api/x", 201, "/api/x"},
      {"/bridge/relay/school?x=1", 201, "/?x=1"},
      {"/bridge/relay/school@" + other + "/api/x", 404, ""},
      {"/bridge/relay/" + other + "/api/x", 404, ""},
      {"/bridge/relay/school/api%5C..%5Cx\\y", 404, ""},
  };
  // seen() grows over the whole loop, so this counts the cases that should have arrived so far. A
  // refused case must leave the number as it was.
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto res = client().Get(c.target, page());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    const auto seen = school.seen();
    if (!c.reaches.empty()) {
      ASSERT_EQ(seen.size(), ++expected);
      EXPECT_EQ(seen.back().target, c.reaches);
    }
    EXPECT_EQ(seen.size(), expected);
  }
  EXPECT_TRUE(elsewhere.seen().empty());

  // httplib does not follow redirects unless told to, so the 302 and its Location reach the test
  // as the page would get them.
  httplib::Client c("127.0.0.1", server_.port());
  // An address within the base, or one starting at the root, gets the relay prefix. "next" can
  // stay as it is, because the page resolves it against the relayed address it asked for. "//host"
  // names another host without a scheme and is treated like a full foreign address.
  struct Move {
    std::string to;
    std::string location;  // "" when the page gets none
  } moves[] = {
      {school.base() + "/api/next?a=1", "/bridge/relay/school/api/next?a=1"},
      {"/api/next", "/bridge/relay/school/api/next"},
      {"next", "next"},
      {elsewhere.base() + "/api/x", ""},
      {"//" + other + "/api/x", ""},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.to);
    // Encoding keeps the "?a=1" of the destination inside the `to` value instead of letting it mix
    // with the outer query.
    auto res = c.Get(("/bridge/relay/school/api/moved?to=" + httplib::detail::encode_query_param(m.to)).c_str(), page());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    // get_header_value gives "" for a missing field, so the empty entries check that Location was
    // dropped.
    EXPECT_EQ(res->get_header_value("Location"), m.location);
  }
  EXPECT_TRUE(elsewhere.seen().empty());
}

// Nobody at the held base, or no base held: the page gets 502 marked as the relay's own, which it
// takes for an unreachable server.
TEST_F(RelayTest, AnAbsentServerAnswersBadGatewayMarkedAsTheRelays) {
  int port = 0;
  // The listener is a temporary and closes at the end of this statement. What remains is a port
  // number that was free a moment ago and has nobody listening on it.
  ASSERT_TRUE(fakes::listenOn("127.0.3.5", port).valid());
  for (const std::string& base : {"http://127.0.3.5:" + std::to_string(port), std::string()}) {
    target_.relay_.set(base);
    auto res = client().Post("/bridge/relay/school/api/auth/refresh", page(), "{}", "application/json");
    ASSERT_TRUE(res) << base;
    EXPECT_EQ(res->status, 502) << base;
    EXPECT_EQ(res->get_header_value(std::string(kRelayFailureHeader).c_str()), "unreachable") << base;
  }
  // set() was called with one argument, so sync has no base, and this checks that a second
  // server's name fails in the same way.
  auto sync = client().Get("/bridge/relay/sync/api/sync/student/pin/status/S1", page());
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->status, 502);
}

// A listener of another user of this computer on the held base's port gets nothing of the page's
// request, its token included.
TEST_F(RelayTest, AnotherUsersListenerGetsNothing) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another uid (CI runs as root)";
  fakes::OtherUsersListener listener("127.0.3.6");
  ASSERT_NE(listener.port(), 0);
  target_.relay_.set("http://127.0.3.6:" + std::to_string(listener.port()));
  auto res = client().Get("/bridge/relay/school/api/core/users/me", page({{"Authorization", "Bearer school-token"}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 502);
  // A 502 could also follow after the request had been sent, so the bytes are counted at the
  // listener's end.
  EXPECT_EQ(listener.nextConnectionBytes(std::chrono::seconds(10)), 0);
}

// A socket server that answers one upgrade and then echoes every byte it gets, with the head it
// was sent kept for the test.
class EchoSocketServer {
 public:
  // Serves exactly one connection. The socket listens before the thread starts, so a connection
  // made before accept() simply waits in the queue.
  EchoSocketServer() {
    listener_ = fakes::listenOn("127.0.3.7", port_);
    thread_ = std::thread([this] {
      base::UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
      std::string in;
      char buf[4096];
      // A read may bring part of the head or more than the head, so pieces are gathered until the
      // blank line shows up or the connection ends.
      for (ssize_t n; in.find("\r\n\r\n") == std::string::npos && (n = ::read(conn.get(), buf, sizeof buf)) > 0;) in.append(buf, n);
      const size_t end = in.find("\r\n\r\n");
      {
        std::lock_guard lock(mu_);
        head_ = in.substr(0, end);
      }
      // The Set-Cookie is there for the relay to take out; the test looks for it in what the page
      // receives.
      const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\nSet-Cookie: a=b\r\n\r\n";
      [[maybe_unused]] auto w = ::write(conn.get(), reply.data(), reply.size());
      // Bytes that came in along with the head belong to the frames. They are echoed first, past
      // the four bytes of the blank line, so none is lost or out of order.
      std::string rest = end == std::string::npos ? "" : in.substr(end + 4);
      if (!rest.empty()) [[maybe_unused]] auto e = ::write(conn.get(), rest.data(), rest.size());
      for (ssize_t n; (n = ::read(conn.get(), buf, sizeof buf)) > 0;) [[maybe_unused]] auto e = ::write(conn.get(), buf, n);
    });
  }
  // Shutting the listener down wakes a thread still waiting in accept(), so the join ends even if
  // nobody connected.
  ~EchoSocketServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::string base() const { return "http://127.0.3.7:" + std::to_string(port_); }
  std::string head() {
    std::lock_guard lock(mu_);
    return head_;
  }

 private:
  base::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string head_;
};

// Live sync's socket: the upgrade goes to the held base with the page's query (the token) and
// without its cookie or origin, the server's switch comes back, and frames pass both ways.
TEST_F(RelayTest, RelaysAWebSocketBothWays) {
  EchoSocketServer school;
  target_.relay_.set(school.base());
  // Declared after `school` and so closed first. That ends the relayed connection and with it the
  // echo loop, which ~EchoSocketServer waits for.
  base::UniqueFd page(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(page.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string upgrade = "GET /bridge/relay/school/ws/connect?token=a.b.c HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(server_.port()) + "\r\nCookie: " + cookie_ + "\r\nOrigin: " + server_.origin() +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\n\r\n";
  ASSERT_EQ(::write(page.get(), upgrade.data(), upgrade.size()), static_cast<ssize_t>(upgrade.size()));
  // Returns what has arrived once `wanted` is in it, the connection ends or nothing comes for ten
  // seconds, so a missing reply fails the check instead of hanging the test.
  const auto readUntil = [&](const std::string& wanted) {
    std::string got;
    char buf[4096];
    pollfd p{page.get(), POLLIN, 0};
    while (got.find(wanted) == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      const ssize_t n = ::read(page.get(), buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  };
  const std::string switched = readUntil("\r\n\r\n");
  EXPECT_EQ(switched.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << switched;
  EXPECT_NE(switched.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
  EXPECT_EQ(switched.find("Set-Cookie"), std::string::npos);
  // Eleven bytes with no zero among them, so the string takes in the whole literal. The relay
  // copies frames without unmasking them, and the same bytes must come back.
  const std::string frame = "\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58";  // a masked "Hello"
  ASSERT_EQ(::write(page.get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  EXPECT_EQ(readUntil(frame), frame);

  // The echo has already come back, so the server has stored the head by now.
  const std::string head = school.head();
  EXPECT_EQ(head.rfind("GET /ws/connect?token=a.b.c HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Host: 127.0.3.7:"), std::string::npos);
  // The search is case-sensitive, and this field is expected with its name in lower case.
  EXPECT_NE(head.find("sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ=="), std::string::npos) << head;
  // Leaving out the first letter matches both "Cookie" and "cookie"; the Origin check below does
  // the same.
  EXPECT_EQ(head.find("ookie"), std::string::npos) << head;
  EXPECT_EQ(head.find("rigin"), std::string::npos) << head;
}

// A server name must match whole: "schools" is refused although it begins with "school". An empty
// rest is a valid address, while a fragment or a raw non-ASCII byte makes the target invalid.
TEST(RelayAddress, NamesOnlyTheRelayedServersAndTheirPaths) {
  struct Case {
    const char* target;
    const char* server;  // nullptr: no relayed address
    const char* rest;
  } cases[] = {
      {"/bridge/relay/school/api/x?y=1", "school", "/api/x?y=1"},
      {"/bridge/relay/sync/api/sync/device/session", "sync", "/api/sync/device/session"},
      {"/bridge/relay/student_web/api/assignments", "student_web", "/api/assignments"},
      {"/bridge/relay/school", "school", ""},
      {"/bridge/relay/admin/api/feedback", "admin", "/api/feedback"},
      {"/bridge/relay/update/api/x", nullptr, nullptr},
      {"/bridge/relay/schools/api", nullptr, nullptr},
      {"/bridge/relay/school/a#b", nullptr, nullptr},
      {"/bridge/relay/school/\xed\x95\x99", nullptr, nullptr},
      {"/bridge/call/Login", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto address = relayAddressOf(c.target);
    ASSERT_EQ(address.has_value(), c.server != nullptr) << c.target;
    if (!address) continue;
    EXPECT_EQ(address->server, c.server) << c.target;
    EXPECT_EQ(address->rest, c.rest) << c.target;
  }
  // A rest that does not start with a slash gets one, so it cannot run on into the base's host or
  // last path segment.
  EXPECT_EQ(relayedUrl("http://10.0.0.5:5200", ""), "http://10.0.0.5:5200/");
  EXPECT_EQ(relayedUrl("https://sync.example/base", "?a=1"), "https://sync.example/base/?a=1");
}

}  // namespace
}  // namespace kestrowan::bridge
