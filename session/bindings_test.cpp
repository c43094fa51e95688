#include "session/bindings.h"

#include <gtest/gtest.h>

#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

class BindingsTest : public test_support::SessionTest {
 protected:
  BindingsTest() { bindSessionOperations(binder_, proc().services); }
  platform::CallOutcome call(const std::string& op, const std::string& args) { return binder_.invoke(op, args); }

  core::Binder binder_;
};

TEST_F(BindingsTest, OperationsDecodeTheirArgumentsAndAnswerInTheirStyle) {
  fakes::FakePeer peer;
  peer.stop();
  ASSERT_TRUE(call("SetAPIBase", "[\"" + peer.baseUrl() + "/\"]").ok);
  EXPECT_EQ(call("GetAPIBase", "[]").result, peer.baseUrl());

  // A result record, the offline path taken.
  const auto signup = call("RegisterWithEmail",
                           R"(["S1","학교","이름","a@b.kr","010","pw-123456","teacher","","","","",1,2])");
  ASSERT_TRUE(signup.ok) << signup.error;
  EXPECT_EQ(signup.result["success"], true);
  EXPECT_EQ(signup.result["is_offline"], true);
  EXPECT_EQ(signup.result["class_num"], 2);

  // A returned error rejects with exactly its text.
  const auto verify = call("VerifyDerezorPassword", R"(["a@b.kr","wrong"])");
  EXPECT_FALSE(verify.ok);
  EXPECT_EQ(verify.error, kOfflineMismatch);
  EXPECT_TRUE(call("VerifyDerezorPassword", R"(["a@b.kr","pw-123456"])").result.get<bool>());

  EXPECT_TRUE(call("QueueOfflineRegistration", R"([{"name":"n","grade":1}])").ok);
  EXPECT_FALSE(call("QueueOfflineRegistration", R"([{"name":1}])").ok);
  EXPECT_FALSE(call("Register", R"(["too","few"])").ok);

  const auto endpoints = call("GetResolvedEndpoints", "[]");
  ASSERT_TRUE(endpoints.ok);
  EXPECT_EQ(endpoints.result.size(), 4u);
  EXPECT_TRUE(call("ResolveEndpoints", "[]").result.contains("ttl_seconds"));
  EXPECT_EQ(call("ForgotPassword", R"(["a@b.kr"])").result["error"], "서버에 연결할 수 없습니다");
}

}  // namespace
}  // namespace kestrowan::session
