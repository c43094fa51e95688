#include "bridge/bridge_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "base/unique_fd.h"
#include "platform/descriptor_limit.h"

namespace kestrowan::bridge {
namespace {

CallOutcome answered(base::Json result) {
  CallOutcome out;
  out.ok = true;
  out.result = std::move(result);
  return out;
}

CallOutcome writtenText(std::string text) {
  CallOutcome out;
  out.ok = true;
  out.result_text = std::move(text);
  return out;
}

CallOutcome refused(std::string error) {
  CallOutcome out;
  out.error = std::move(error);
  return out;
}

using namespace std::chrono_literals;

// Holds "Slow" until the test lets it go and echoes anything else.
class FakeTarget : public CallTarget {
 public:
  std::vector<std::string> operationNames() const override { return {"Echo", "Slow", "Document"}; }
  uint64_t maxCallBody(const std::string& op) const override {
    return op == "Document" ? kMaxDocumentCallBody : kMaxCallBody;
  }
  CallOutcome invoke(const std::string& op, const std::string& args) override {
    ++calls;
    if (op == "Document") return answered(base::Json(args.size()));
    if (op == "Written") return writtenText(args);  // the arguments as the result's own text
    if (op == "Slow") {
      slow_entered.set_value();
      released_.wait();
    }
    if (op == "Echo" || op == "Slow") return answered(*base::parseJson(args));
    return refused("unknown operation: " + op);
  }
  void releaseSlow() {
    std::call_once(release_once_, [&] { release_.set_value(); });
  }
  std::atomic<int> calls{0};
  std::promise<void> slow_entered;

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::once_flag release_once_;
};

// A plain client socket, so a test controls every byte on the wire.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool connected() const { return connected_; }
  bool send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // One whole response (head and Content-Length body), or "" when none came within `wait`.
  std::string response(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = 0;
        if (const size_t cl = buffer_.find("Content-Length: "); cl != std::string::npos && cl < end) {
          length = std::stoul(buffer_.substr(cl + 16));
        }
        if (buffer_.size() >= end + 4 + length) {
          std::string out = buffer_.substr(0, end + 4 + length);
          buffer_.erase(0, out.size());
          return out;
        }
      }
      if (!fill(deadline)) return "";
    }
  }
  // True when the server closed the connection within `wait`.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (fill(deadline)) buffer_.clear();
    return closed_;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || closed_) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  base::UniqueFd fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

class BridgeServerTest : public ::testing::Test {
 protected:
  explicit BridgeServerTest(BridgeLimits limits = {}) : server_(assets_, target_, limits) {}
  void TearDown() override { target_.releaseSlow(); }
  void SetUp() override {
    ASSERT_GT(platform::raiseDescriptorLimit(), 1200u) << "the load tests hold over a thousand connections";
    assets_["/"] = Asset{"text/html; charset=utf-8", "<title>kestrowan — 교사용</title>"};
    ASSERT_FALSE(server_.start(0).has_value());
    auto res = client().Get(launchTarget());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 302);
    const std::string set_cookie = res->get_header_value("Set-Cookie");
    EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos);
    cookie_ = set_cookie.substr(0, set_cookie.find(';'));
  }

  httplib::Client client() const { return httplib::Client("127.0.0.1", server_.port()); }
  std::string launchTarget() const { return server_.launchUrl().substr(server_.origin().size()); }
  httplib::Headers authed(httplib::Headers extra = {}) const {
    extra.emplace("Cookie", cookie_);
    return extra;
  }
  httplib::Result call(const std::string& op, const std::string& body, httplib::Headers headers) const {
    auto c = client();
    c.set_read_timeout(std::chrono::seconds(15));  // longer than the slow call
    return c.Post(("/bridge/call/" + op).c_str(), headers, body, "application/json");
  }

  std::string hostLine() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n"; }
  std::string callRequest(const std::string& op, const std::string& body) const {
    return "POST /bridge/call/" + op + " HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  std::string chunkedHead(const std::string& op) const {
    return "POST /bridge/call/" + op + " HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ +
           "\r\nTransfer-Encoding: chunked\r\n\r\n";
  }

  AssetMap assets_;
  FakeTarget target_;
  BridgeServer server_;
  std::string cookie_;
};

// A head must come within a fifth of a second, so a test can outwait it in milliseconds.
class ShortHeadTimeTest : public BridgeServerTest {
 protected:
  static constexpr auto kHeadTime = 200ms;
  ShortHeadTimeTest() : BridgeServerTest(BridgeLimits{kHeadTime, std::chrono::seconds(60)}) {}
};

TEST_F(BridgeServerTest, AnswersCallsWithResultOrError) {
  auto ok = call("Echo", R"([1,"가"])", authed());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, R"({"result":[1,"가"]})");
  // A result the operation wrote as text goes out framed the same way, as it stands.
  auto written = call("Written", R"([1,"가",{"a":null}])", authed());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->body, R"({"result":[1,"가",{"a":null}]})");
  auto err = call("Nope", "[]", authed());
  ASSERT_TRUE(err);
  EXPECT_EQ(err->body, R"({"error":"unknown operation: Nope"})");
  auto ops = client().Get("/bridge/operations", authed());
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->body, R"(["Echo","Slow","Document"])");
  auto page = client().Get("/", authed());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("교사용"), std::string::npos);
}

TEST_F(BridgeServerTest, RefusesUnguardedRequests) {
  const std::string port = std::to_string(server_.port());
  struct Case {
    const char* name;
    httplib::Headers headers;
  } cases[] = {
      {"no cookie", {}},
      {"wrong cookie", {{"Cookie", "kestrowan_session=forged"}}},
      {"foreign host", authed({{"Host", "evil.example:" + port}})},
      {"host on another port", authed({{"Host", "127.0.0.1:1"}})},
      {"foreign origin", authed({{"Origin", "http://evil.example"}})},
      {"origin on another port", authed({{"Origin", "http://127.0.0.1:1"}})},
      {"host with a digit more", authed({{"Host", "127.0.0.1:" + port + "0"}})},
      {"host with a prefix", authed({{"Host", "x127.0.0.1:" + port}})},
      {"host without its port", authed({{"Host", "localhost:"}})},
      {"origin of another scheme", authed({{"Origin", "https://127.0.0.1:" + port}})},
      {"origin with a path", authed({{"Origin", "http://localhost:" + port + "/"}})},
  };
  for (const auto& c : cases) {
    auto res = call("Echo", "[1]", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    auto ops = client().Get("/bridge/operations", c.headers);
    ASSERT_TRUE(ops) << c.name;
    EXPECT_EQ(ops->status, 403) << c.name;
  }
  EXPECT_EQ(target_.calls.load(), 0);
  auto page = client().Get("/", httplib::Headers{});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  auto bad_launch = client().Get("/?launch=guess");
  ASSERT_TRUE(bad_launch);
  EXPECT_EQ(bad_launch->status, 403);
  EXPECT_FALSE(bad_launch->has_header("Set-Cookie"));
}

TEST_F(BridgeServerTest, AcceptsMatchingOrigin) {
  const std::string port = std::to_string(server_.port());
  for (const auto& headers : {authed({{"Origin", server_.origin()}}),
                              authed({{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}})}) {
    auto res = call("Echo", "[true]", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

TEST_F(BridgeServerTest, SlowCallDoesNotDelayAnother) {
  auto entered = target_.slow_entered.get_future();
  auto slow = std::async(std::launch::async, [&] { return call("Slow", "[]", authed()); });
  entered.wait();
  // The slow call is held until the quick one has its answer: a server that served them in
  // turn would never answer the quick one.
  auto quick = call("Echo", "[2]", authed());
  target_.releaseSlow();
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->body, R"({"result":[2]})");
  auto slow_res = slow.get();
  ASSERT_TRUE(slow_res);
  EXPECT_EQ(slow_res->body, R"({"result":[]})");
}

TEST_F(BridgeServerTest, StreamsEventsToConnectedPages) {
  std::promise<std::string> got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string buffer;
    client().Get("/bridge/events", authed({{"Accept", "text/event-stream"}}), [&](const char* data, size_t len) {
      buffer.append(data, len);
      if (buffer.find("\n\n", buffer.find("event:")) != std::string::npos && buffer.find("event:") != std::string::npos) {
        if (!done.exchange(true)) got.set_value(buffer);
        return false;
      }
      return true;
    });
  });
  auto future = got.get_future();
  // The subscription races the first publish; publish until the reader has it.
  for (int i = 0; i < 50 && future.wait_for(50ms) != std::future_status::ready; ++i) {
    server_.publish("lock_timeout_changed", 30);
  }
  ASSERT_EQ(future.wait_for(1s), std::future_status::ready);
  EXPECT_NE(future.get().find("event: lock_timeout_changed\ndata: 30\n\n"), std::string::npos);
  reader.join();
}

// What a picture, a frame or a script asks for is turned away at once, so no element of the page
// can sit on the endless stream; what an event source sends gets it.
TEST_F(BridgeServerTest, ServesTheEventStreamOnlyToAnEventSource) {
  struct Case {
    const char* accept;  // nullptr: no Accept field
    bool streams;
  } cases[] = {
      {nullptr, false},
      {"image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8", false},
      {"*/*", false},
      {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", false},
      {"text/event-stream", true},
      {"Text/Event-Stream", true},
  };
  for (const auto& c : cases) {
    RawConnection raw(server_.port());
    ASSERT_TRUE(raw.connected());
    std::string head = "GET /bridge/events HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ + "\r\n";
    if (c.accept) head += std::string("Accept: ") + c.accept + "\r\n";
    ASSERT_TRUE(raw.send(head + "\r\n"));
    const std::string reply = raw.response();
    if (c.streams) {
      EXPECT_NE(reply.find("HTTP/1.1 200 OK"), std::string::npos) << c.accept;
      EXPECT_NE(reply.find("Content-Type: text/event-stream"), std::string::npos) << c.accept;
    } else {
      EXPECT_NE(reply.find("HTTP/1.1 406 Not Acceptable"), std::string::npos) << (c.accept ? c.accept : "none");
      // The connection stays usable for the page's next call.
      ASSERT_TRUE(raw.send(callRequest("Echo", "[7]")));
      EXPECT_NE(raw.response().find(R"({"result":[7]})"), std::string::npos);
    }
  }
}

TEST_F(BridgeServerTest, OneConnectionCarriesHundredsOfCalls) {
  RawConnection c(server_.port());
  ASSERT_TRUE(c.connected());
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(c.send(callRequest("Echo", "[" + std::to_string(i) + "]"))) << i;
    const std::string reply = c.response();
    ASSERT_NE(reply.find("HTTP/1.1 200 OK"), std::string::npos) << i;
    EXPECT_EQ(reply.find("Connection: close"), std::string::npos) << i;
    ASSERT_NE(reply.find("{\"result\":[" + std::to_string(i) + "]}"), std::string::npos) << i;
  }
  // Two requests sent at once are answered in order on the same connection.
  ASSERT_TRUE(c.send(callRequest("Echo", "[\"a\"]") + callRequest("Echo", "[\"b\"]")));
  EXPECT_NE(c.response().find("[\"a\"]"), std::string::npos);
  EXPECT_NE(c.response().find("[\"b\"]"), std::string::npos);
}

TEST_F(BridgeServerTest, RefusedConnectionsAreClosedAndHoldNoCall) {
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"no cookie", "POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine() + "Content-Length: 3\r\n\r\n[1]", "403"},
      {"not HTTP", "hello\r\n\r\n", "400"},
      {"both framings", chunkedHead("Echo").insert(chunkedHead("Echo").size() - 2, "Content-Length: 3\r\n") + "[1]",
       "400"},
      {"unknown coding", "POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ +
                             "\r\nTransfer-Encoding: gzip\r\n\r\n", "501"},
      {"declared length over the cap", "POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ +
                                           "\r\nContent-Length: 67108865\r\n\r\n", "413"},
      {"head too large", "GET / HTTP/1.1\r\n" + hostLine() + "X: " + std::string(20000, 'a') + "\r\n\r\n", "431"},
      {"a second host, the first right", "POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine() + "Host: evil.example\r\nCookie: " +
                                             cookie_ + "\r\nContent-Length: 3\r\n\r\n[1]", "400"},
      {"a second origin, the first right", "POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine() + "Origin: http://127.0.0.1:" +
                                               std::to_string(server_.port()) + "\r\nOrigin: http://evil.example\r\nCookie: " +
                                               cookie_ + "\r\nContent-Length: 3\r\n\r\n[1]", "400"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_.port());
    ASSERT_TRUE(conn.send(c.request)) << c.name;
    const std::string reply = conn.response();
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << ": " << reply;
    EXPECT_TRUE(conn.closedWithin(std::chrono::milliseconds(5000))) << c.name;
  }
  EXPECT_EQ(target_.calls.load(), 0);
}

TEST_F(BridgeServerTest, ChunkedBodiesAreDecodedAndCappedBeforeTheyAreRead) {
  {
    RawConnection c(server_.port());
    ASSERT_TRUE(c.send(chunkedHead("Echo") + "3;ext=1\r\n[1,\r\n2\r\n2]\r\n0\r\nTrailer: x\r\n\r\n"));
    const std::string reply = c.response();
    EXPECT_NE(reply.find("{\"result\":[1,2]}"), std::string::npos) << reply;
  }
  {
    // One chunk that claims more than the cap is refused at its size line.
    RawConnection c(server_.port());
    ASSERT_TRUE(c.send(chunkedHead("Echo") + "4000001\r\n"));
    EXPECT_EQ(c.response().substr(0, 12), "HTTP/1.1 413");
    EXPECT_TRUE(c.closedWithin(std::chrono::milliseconds(5000)));
  }
  {
    // Chunks that pass the cap together: refused at the first size line beyond it.
    RawConnection c(server_.port());
    const std::string chunk(48u << 20, ' ');
    ASSERT_TRUE(c.send(chunkedHead("Echo") + "3000000\r\n" + chunk + "\r\n1000001\r\n"));
    EXPECT_EQ(c.response(std::chrono::milliseconds(20000)).substr(0, 12), "HTTP/1.1 413");
  }
  {
    RawConnection c(server_.port());
    ASSERT_TRUE(c.send(chunkedHead("Echo") + "zz\r\n"));
    EXPECT_EQ(c.response().substr(0, 12), "HTTP/1.1 400");
  }
  EXPECT_EQ(target_.calls.load(), 1);
}

// A document above the ordinary cap (a presentation with video) reaches the operations that
// carry documents; they too stop at their own cap, and every other operation keeps the small one.
TEST_F(BridgeServerTest, DocumentOperationsTakeALargerBody) {
  EXPECT_GE(kMaxDocumentCallBody, kMaxDocumentFileBytes / 3 * 4 + 4);
  {
    const std::string body = "[\"" + std::string((80u << 20), 'A') + "\"]";
    RawConnection c(server_.port());
    ASSERT_TRUE(c.send(callRequest("Document", body)));
    const std::string reply = c.response(std::chrono::milliseconds(30000));
    EXPECT_NE(reply.find("{\"result\":" + std::to_string(body.size()) + "}"), std::string::npos) << reply.substr(0, 200);
  }
  struct Case {
    const char* op;
    uint64_t length;
  };
  for (const Case& c : {Case{"Document", kMaxDocumentCallBody + 1}, Case{"Echo", kMaxCallBody + 1}}) {
    RawConnection conn(server_.port());
    ASSERT_TRUE(conn.send("POST /bridge/call/" + std::string(c.op) + " HTTP/1.1\r\n" + hostLine() + "Cookie: " + cookie_ +
                          "\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n"));
    EXPECT_EQ(conn.response().substr(0, 12), "HTTP/1.1 413") << c.op;
  }
  EXPECT_EQ(target_.calls.load(), 1);
}

TEST_F(BridgeServerTest, ExpectContinueGetsTheGoAheadBeforeTheBody) {
  RawConnection c(server_.port());
  std::string request = callRequest("Echo", "[7]");
  request.insert(request.find("\r\n\r\n"), "\r\nExpect: 100-continue");
  ASSERT_TRUE(c.send(request.substr(0, request.size() - 3)));
  EXPECT_EQ(c.response().substr(0, 12), "HTTP/1.1 100");
  ASSERT_TRUE(c.send("[7]"));
  EXPECT_NE(c.response().find("{\"result\":[7]}"), std::string::npos);
}

TEST_F(BridgeServerTest, TricklingConnectionsDoNotKeepThePageFromBeingAnswered) {
  // More unfinished heads than the listener keeps: the oldest give way, and an unfinished head
  // is closed after a few seconds in any case.
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < 1100; ++i) {
    tricklers.push_back(std::make_unique<RawConnection>(server_.port()));
    ASSERT_TRUE(tricklers.back()->connected()) << i;
    ASSERT_TRUE(tricklers.back()->send("POST /bridge/call/Echo HTTP/1.1\r\nHo")) << i;
  }
  for (int i = 0; i < 5; ++i) {
    RawConnection page(server_.port());
    ASSERT_TRUE(page.send(callRequest("Echo", "[\"page\"]")));
    EXPECT_NE(page.response().find("{\"result\":[\"page\"]}"), std::string::npos) << i;
  }
  EXPECT_TRUE(tricklers.front()->closedWithin(std::chrono::milliseconds(1000))) << "the oldest gave way";
  EXPECT_TRUE(tricklers.back()->closedWithin(std::chrono::milliseconds(10000))) << "the newest ran out of time";
  EXPECT_EQ(target_.calls.load(), 5);
}

TEST_F(BridgeServerTest, AStormOfNewConnectionsDoesNotPushOutAPageWhoseHeadComesLate) {
  // Connections opened as fast as the machine allows keep the listener accepting; a page whose
  // head arrives a moment after its connection must still be read before it would give way.
  std::atomic<bool> stop{false};
  std::vector<std::thread> storm;
  for (int t = 0; t < 4; ++t) {
    storm.emplace_back([&] {
      // Bursts of connections that do not wait for their handshakes, so the listener meets a
      // long queue of them at once.
      std::deque<base::UniqueFd> ring;
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      while (!stop) {
        for (int i = 0; i < 100; ++i) {
          base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
          ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
          ring.push_back(std::move(fd));
        }
        std::this_thread::sleep_for(1ms);
        for (auto& fd : ring) ::send(fd.get(), "POST /", 6, MSG_NOSIGNAL);
        while (ring.size() > 100) ring.pop_front();
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    RawConnection page(server_.port());
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(page.send(callRequest("Echo", "[\"page\"]")));
    if (page.response().find("{\"result\":[\"page\"]}") != std::string::npos) ++answered;
  }
  stop = true;
  for (auto& t : storm) t.join();
  EXPECT_EQ(answered, 10);
}

TEST_F(ShortHeadTimeTest, IdleConnectionOfThePageIsServedAgain) {
  RawConnection c(server_.port());
  ASSERT_TRUE(c.send(callRequest("Echo", "[1]")));
  ASSERT_NE(c.response().find("{\"result\":[1]}"), std::string::npos);
  // Longer than the time a head may take: an idle kept-alive connection is not a slow head.
  std::this_thread::sleep_for(kHeadTime * 3);
  ASSERT_TRUE(c.send(callRequest("Echo", "[2]")));
  EXPECT_NE(c.response().find("{\"result\":[2]}"), std::string::npos);
  // A head begun and never finished is still let go after its time.
  RawConnection slow(server_.port());
  ASSERT_TRUE(slow.send("POST /bridge/call/Echo HTTP/1.1\r\nHo"));
  EXPECT_TRUE(slow.closedWithin(std::chrono::milliseconds(5000)));
}

// A served connection's reads wait in the kernel; each still ends by its deadline. Here a head
// begun after a call, which has its head time and not the minute an idle one may sit.
TEST_F(ShortHeadTimeTest, AHeadBegunOnAServedConnectionIsLetGoAfterItsTime) {
  RawConnection c(server_.port());
  ASSERT_TRUE(c.send(callRequest("Echo", "[1]")));
  ASSERT_NE(c.response().find("{\"result\":[1]}"), std::string::npos);
  ASSERT_TRUE(c.send("POST /bridge/call/Echo HTTP/1.1\r\n" + hostLine()));
  EXPECT_TRUE(c.closedWithin(std::chrono::milliseconds(10000)));
}

// An idle time of a second and a half: the wait runs in whole seconds, then to the millisecond.
class ShortIdleTest : public BridgeServerTest {
 protected:
  ShortIdleTest() : BridgeServerTest(BridgeLimits{std::chrono::seconds(60), 1500ms}) {}
};

TEST_F(ShortIdleTest, AnIdleServedConnectionIsLetGoAndAStopEndsTheOthers) {
  RawConnection idle(server_.port());
  ASSERT_TRUE(idle.send(callRequest("Echo", "[1]")));
  ASSERT_NE(idle.response().find("{\"result\":[1]}"), std::string::npos);
  EXPECT_TRUE(idle.closedWithin(std::chrono::milliseconds(20000)));
  // One waiting for its next head ends with the server, long before any deadline.
  RawConnection waiting(server_.port());
  ASSERT_TRUE(waiting.send(callRequest("Echo", "[2]")));
  ASSERT_NE(waiting.response().find("{\"result\":[2]}"), std::string::npos);
  ASSERT_TRUE(waiting.send("POST /bridge/call/Echo HTTP/1.1\r\n"));
  server_.stop(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  EXPECT_TRUE(waiting.closedWithin(std::chrono::milliseconds(5000)));
}

TEST(BridgeServerPortTest, TakenPortGivesWayToAFreeOne) {
  AssetMap assets;
  FakeTarget target;
  BridgeServer holder(assets, target);
  ASSERT_FALSE(holder.start(0).has_value());
  BridgeServer second(assets, target);
  ASSERT_FALSE(second.start(holder.port()).has_value());
  EXPECT_NE(second.port(), holder.port());
  EXPECT_NE(second.port(), 0);
  EXPECT_EQ(second.launchUrl().find("http://127.0.0.1:" + std::to_string(second.port()) + "/?launch="), 0u);
  auto res = httplib::Client("127.0.0.1", second.port()).Get(second.launchUrl().substr(second.origin().size()));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
}

}  // namespace
}  // namespace kestrowan::bridge
