/*
 * Runs a real server on a free loopback port and talks to it with an HTTP client. SetUp goes
 * through the launch exchange and keeps the cookie, which authed adds to later requests, so a test
 * can leave it out or pair it with a bad header. The tests cover call replies, refusals by cookie,
 * host and origin, calls running side by side, and event delivery.
 */
#include "platform/bridge_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kestrowan::platform {
namespace {

using namespace std::chrono_literals;

// Answers "Slow" after a pause and echoes anything else.
class FakeTarget : public CallTarget {
 public:
  std::vector<std::string> operationNames() const override { return {"Echo", "Slow"}; }
  CallOutcome invoke(const std::string& op, const std::string& args) override {
    // Counted before the operation is looked at, so a count of zero proves that no request got as
    // far as the target. Atomic, because connections call in from their own threads.
    ++calls;
    if (op == "Slow") std::this_thread::sleep_for(5s);
    if (op == "Echo" || op == "Slow") return {true, *base::parseJson(args), ""};
    return {false, nullptr, "unknown operation: " + op};
  }
  std::atomic<int> calls{0};
};

class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_["/"] = Asset{"text/html; charset=utf-8", "<title>kestrowan — 교사용</title>"};
    ASSERT_FALSE(server_.start(0).has_value());
    // The client does not follow redirects by default, so the 302 and its Set-Cookie header can be
    // inspected here.
    auto res = client().Get(launchTarget());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 302);
    const std::string set_cookie = res->get_header_value("Set-Cookie");
    EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos);
    // Keeps the name=value pair before the first semicolon; attributes such as HttpOnly are not
    // sent back.
    cookie_ = set_cookie.substr(0, set_cookie.find(';'));
  }

  httplib::Client client() const { return httplib::Client("127.0.0.1", server_.port()); }
  // Cuts the origin off the launch URL, leaving "/?launch=" and the secret, as the client already
  // has host and port.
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

  AssetMap assets_;
  FakeTarget target_;
  // Declared after the assets and the target it refers to, so it is destroyed, and thereby
  // stopped, before them.
  BridgeServer server_{assets_, target_};
  std::string cookie_;
};

TEST_F(BridgeServerTest, AnswersCallsWithResultOrError) {
  auto ok = call("Echo", R"([1,"가"])", authed());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, R"({"result":[1,"가"]})");
  auto err = call("Nope", "[]", authed());
  ASSERT_TRUE(err);
  EXPECT_EQ(err->body, R"({"error":"unknown operation: Nope"})");
  auto ops = client().Get("/bridge/operations", authed());
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->body, R"(["Echo","Slow"])");
  auto page = client().Get("/", authed());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("교사용"), std::string::npos);
}

TEST_F(BridgeServerTest, RefusesUnguardedRequests) {
  const std::string port = std::to_string(server_.port());
  // The last four rows carry the valid cookie, so the refusal can come from nothing but the Host
  // or Origin header. The rows with port 1 show that the right address on the wrong port is not
  // enough.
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
  };
  for (const auto& c : cases) {
    auto res = call("Echo", "[1]", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    auto ops = client().Get("/bridge/operations", c.headers);
    ASSERT_TRUE(ops) << c.name;
    EXPECT_EQ(ops->status, 403) << c.name;
  }
  // The status alone would not show that the operation was never run.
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
  auto res = call("Echo", "[true]", authed({{"Origin", server_.origin()}}));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(BridgeServerTest, SlowCallDoesNotDelayAnother) {
  auto slow = std::async(std::launch::async, [&] { return call("Slow", "[]", authed()); });
  // Gives the slow request time to reach the target, so the two calls overlap.
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  auto quick = call("Echo", "[2]", authed());
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->body, R"({"result":[2]})");
  // A server handling one call at a time would hold the quick one for nearly 5 s.
  EXPECT_LT(waited, 2s);  // the slow call takes 5 s
  auto slow_res = slow.get();
  ASSERT_TRUE(slow_res);
  EXPECT_EQ(slow_res->body, R"({"result":[]})");
}

TEST_F(BridgeServerTest, StreamsEventsToConnectedPages) {
  std::promise<std::string> got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string buffer;
    client().Get("/bridge/events", authed(), [&](const char* data, size_t len) {
      buffer.append(data, len);
      // Data may arrive in pieces, so it is gathered until a blank line follows "event:".
      // Searching from there keeps the blank line of an earlier ping from counting as the end.
      if (buffer.find("\n\n", buffer.find("event:")) != std::string::npos && buffer.find("event:") != std::string::npos) {
        // A promise can be set once; a second set_value would throw. Returning false then ends the
        // otherwise endless request.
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

}  // namespace
}  // namespace kestrowan::platform
