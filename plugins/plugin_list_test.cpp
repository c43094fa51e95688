#include "plugins/plugin_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/binder.h"
#include "plugins/bindings.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::plugins {
namespace {

using fakes::FakePeer;
using fakes::replyWith;

class PluginListTest : public testing::Test {
 protected:
  PluginListTest() {
    state_.setApiBase(server_.baseUrl());
    bindPluginOperations(binder_, plugins_);
  }

  bridge::CallOutcome call() { return binder_.invoke("GetPlugins", "[]"); }

  FakePeer server_;
  core::AppState state_;
  base::HttpClient http_;
  documents::TransferHttpClient transfer_{http_};
  PluginList plugins_{state_, transfer_};
  core::Binder binder_;
};

// Whatever the status, the body alone decides: a list of records (missing keys empty), or one of
// the two messages the page shows.
TEST_F(PluginListTest, ReplyBodiesGiveTheListOrTheMessage) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool ok;
    std::string expected;  // the result's JSON, or the error text
  };
  const std::string full =
      R"({"id":"gatong","name":"가정통신문","group_code":"class","description":"알림","enabled":true,"icon":"fi-rr-envelope"})";
  const Case cases[] = {
      {"two records, one partial, extra keys ignored", 200, "[" + full + R"(,{"id":"pc","enabled":false,"extra":[1]}])", true,
       "[" + full + R"(,{"id":"pc","name":"","group_code":"","description":"","enabled":false,"icon":""}])"},
      {"a list under an error status", 500, "[" + full + "]", true, "[" + full + "]"},
      {"an empty array", 200, "[]", true, "[]"},
      {"null", 200, "null", true, "[]"},
      {"null members", 200, R"([{"id":"a","name":null,"enabled":null}])", true,
       R"([{"id":"a","name":"","group_code":"","description":"","enabled":false,"icon":""}])"},
      {"an error object with 401", 401, R"({"error":"unauthorized"})", false, "플러그인 목록을 파싱할 수 없습니다"},
      {"garbage", 200, "<html>oops</html>", false, "플러그인 목록을 파싱할 수 없습니다"},
      {"an empty body", 200, "", false, "플러그인 목록을 파싱할 수 없습니다"},
      {"a member that is no record", 200, R"([1])", false, "플러그인 목록을 파싱할 수 없습니다"},
      {"a key of another type", 200, R"([{"id":"a","enabled":"yes"}])", false, "플러그인 목록을 파싱할 수 없습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.route("GET", kPluginsPath, replyWith(c.status, c.body));
    const auto outcome = call();
    ASSERT_EQ(outcome.ok, c.ok) << outcome.error;
    EXPECT_EQ(c.ok ? base::dumpJson(outcome.result) : outcome.error, c.expected);
  }
}

// The bearer header goes out with the token, and still goes out when nobody is signed in (the
// blank after "Bearer" is not part of a header value once on the wire).
TEST_F(PluginListTest, TheTokenIsSentEvenWhenEmpty) {
  server_.route("GET", kPluginsPath, replyWith(200, "[]"));
  const std::pair<std::string, std::string> cases[] = {{"tok-7", "Bearer tok-7"}, {"", "Bearer"}};
  for (const auto& [token, header] : cases) {
    server_.clearLog();
    state_.setAuthToken(token);
    ASSERT_TRUE(call().ok);
    const auto log = server_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/core/plugins");
    EXPECT_EQ(log[0].header("Authorization"), header);
  }
}

// No server, or a base address that forms no request, is the connection message.
TEST_F(PluginListTest, UnreachableServersGiveTheConnectionMessage) {
  FakePeer gone;
  const std::string refused = gone.baseUrl();
  gone.stop();
  for (const std::string& base : {refused, std::string("http://bad host:5200"), std::string("")}) {
    SCOPED_TRACE(base);
    state_.setApiBase(base);
    const auto outcome = call();
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "서버에 연결할 수 없습니다");
  }
}

}  // namespace
}  // namespace kestrowan::plugins
