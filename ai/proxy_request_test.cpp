/*
 * Pins how a proxied chat request is put together: the serialized payload, then the address,
 * credential, headers and cancel token that buildAIProxyRequest chooses. The fixture tests steer
 * it through shared state, since the builder takes only a token and a body: mode, base and school
 * token come from state_, the personal address and token from peers_. That state has to be set
 * before each call. The last test sends for real through ai_->blocking, to show where an empty
 * address finally fails.
 */
#include "ai/proxy_request.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "core/op_error.h"

namespace kestrowan::ai {
namespace {

using core::test_support::ScopedEnv;

TEST(ProxyPayload, KeysInOrderWithHints) {
  // An empty tier turns into "standard" and an empty task type leaves its key out, but an empty
  // school code is still written as "".
  EXPECT_EQ(base::dumpJson(proxyPayload("S", "U", "", "", "")),
            R"({"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],)"
            R"("num_predict":2048,"school_code":"","tier":"standard"})");
  EXPECT_EQ(base::dumpJson(proxyPayload("S", "U", "X1", "premium", "official_doc")),
            R"({"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],)"
            R"("num_predict":2048,"school_code":"X1","task_type":"official_doc","tier":"premium"})");
}

class ProxyRequestTest : public test_support::AiFixture {};

TEST_F(ProxyRequestTest, EndpointAndCredentialByMode) {
  // One row of the table; an empty `authorization` expects that no Authorization header with a
  // value was found.
  struct Case {
    const char* what;
    const char* mode;
    bool online;
    std::optional<std::string> admin;
    std::optional<std::string> key;
    std::string school_token;
    std::string url;
    std::string authorization;
  };
  const std::string school = "http://127.0.0.2:5200";
  const std::vector<Case> cases = {
      {"school up, admin configured", core::kModeSchool, true, "http://127.0.0.3", "k", "tok",
       school + "/api/ai/proxy/chat", "Bearer tok"},
      {"school down, both set", core::kModeSchool, false, "http://127.0.0.3", "k", "tok",
       "http://127.0.0.3/api/ai/proxy/chat", "Bearer k"},
      {"school down, only the address", core::kModeSchool, false, "http://127.0.0.3", std::nullopt, "tok",
       school + "/api/ai/proxy/chat", "Bearer tok"},
      {"school down, only the key", core::kModeSchool, false, std::nullopt, "k", "tok", school + "/api/ai/proxy/chat",
       "Bearer tok"},
      {"school down, blank address", core::kModeSchool, false, "  ", "k", "tok", school + "/api/ai/proxy/chat",
       "Bearer tok"},
      {"no mode yet counts as school", "", false, "http://127.0.0.3", "k", "", "http://127.0.0.3/api/ai/proxy/chat",
       "Bearer k"},
      {"no school token: no header", core::kModeSchool, true, std::nullopt, std::nullopt, "",
       school + "/api/ai/proxy/chat", ""},
      {"personal never uses the admin service", core::kModePersonal, false, "http://127.0.0.3", "k", "tok",
       "http://127.0.0.4/api/personal/ai/proxy/chat", "Bearer ptok"},
  };
  {
    // The inner block gives the mutex back before the loop builds any request.
    std::lock_guard lock(peers_.mu);
    peers_.sync_base = "http://127.0.0.4";
    peers_.token = "ptok";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are scoped to one pass of the loop, so each row states its own pair.
    ScopedEnv admin(kAdminWebBaseVariable, c.admin);
    ScopedEnv key(kSchoolSyncApiKeyVariable, c.key);
    // Wrapped in a string to compare contents; comparing the pointers would not be reliable.
    if (std::string(c.mode).empty()) {
      // state_ is shared by the rows and earlier ones have set a mode, so the row without one has
      // to clear it.
      state_.clearAppMode();
    } else {
      state_.setModeAndBase(c.mode, school);
    }
    // Set for both branches, because clearing the mode passes no base.
    state_.setApiBase(school);
    state_.setAuthToken(c.school_token);
    peers_.online = c.online;
    // The counter runs on across rows, so only the difference belongs to this one.
    const int checks_before = peers_.online_checks;
    auto built = ai_->proxy.buildAIProxyRequest(nullptr, "{}");
    // An ASSERT, because the lines below dereference the request.
    ASSERT_TRUE(built.request) << built.error;
    EXPECT_EQ(built.request->method, "POST");
    EXPECT_EQ(built.request->url, c.url);
    EXPECT_EQ(built.request->body, "{}");
    std::string auth;
    std::string type;
    for (const auto& [name, value] : built.request->headers) {
      if (name == "Authorization") auth = value;
      if (name == "Content-Type") type = value;
    }
    EXPECT_EQ(auth, c.authorization);
    EXPECT_EQ(type, "application/json");
    // The school-server check runs for every school-mode request, never in personal mode.
    EXPECT_EQ(peers_.online_checks - checks_before, std::string(c.mode) == core::kModePersonal ? 0 : 1);
  }
}

TEST_F(ProxyRequestTest, PersonalWithoutTokenFailsAndBadAddressesAreReported) {
  state_.setModeAndBase(core::kModePersonal, "");
  auto built = ai_->proxy.buildAIProxyRequest(nullptr, "{}");
  EXPECT_FALSE(built.request);
  EXPECT_EQ(built.error, kPersonalSignInNeeded);

  state_.setModeAndBase(core::kModeSchool, "");
  // An empty base is no error for the builder: the address is then the bare path, and only sending
  // it fails.
  state_.setApiBase("");
  built = ai_->proxy.buildAIProxyRequest(nullptr, "{}");
  ASSERT_TRUE(built.request);
  EXPECT_EQ(built.request->url, "/api/ai/proxy/chat");

  // The trailing newline alone makes the address invalid; the builder reports it in `error` and
  // returns no request.
  state_.setApiBase("http://127.0.0.2:5200\n");
  built = ai_->proxy.buildAIProxyRequest(nullptr, "{}");
  EXPECT_FALSE(built.request);
  EXPECT_NE(built.error.find("invalid control character"), std::string::npos);
}

TEST_F(ProxyRequestTest, CancelTokenTravelsWithTheRequest) {
  auto cancel = std::make_shared<base::CancelToken>();
  auto built = ai_->proxy.buildAIProxyRequest(cancel, "{}");
  ASSERT_TRUE(built.request);
  // Compares pointers: the request must share the caller's token, or a later cancel would not
  // reach it.
  EXPECT_EQ(built.request->cancel, cancel);
  EXPECT_FALSE(ai_->proxy.buildAIProxyRequest(nullptr, "{}").request->cancel);
}

TEST_F(ProxyRequestTest, EmptySchoolBaseFailsAsAConnectionFailure) {
  state_.setApiBase("");
  try {
    ai_->blocking.GenerateAISync("gpt-4o-mini", "p");
    // Reached only when nothing was thrown.
    FAIL() << "sent without an address";
  } catch (const core::OpError& e) {
    // Searching backwards from position 0 matches only at the start, so this checks the prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(std::string(e.what()).rfind(kConnectFailedPrefix, 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace kestrowan::ai
