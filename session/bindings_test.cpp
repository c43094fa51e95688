/*
 * Drives the session operations through the binder alone, by name and JSON text, so argument
 * decoding, result encoding and error reporting are tested together with the services behind them.
 * Each fixture binds the services of its own test process and sends calls through a small helper.
 * The steps inside a test build on each other: a registration or saved profile made early is what
 * the later password checks are answered from.
 */
#include "session/bindings.h"

#include <gtest/gtest.h>

#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

class BindingsTest : public test_support::SessionTest {
 protected:
  // Binding happens once per fixture, so a test that restarted the process would have to bind
  // again: the binder holds addresses of the services bound here.
  BindingsTest() { bindSessionOperations(binder_, proc().services); }
  bridge::CallOutcome call(const std::string& op, const std::string& args) { return binder_.invoke(op, args); }

  core::Binder binder_;
};

TEST_F(BindingsTest, OperationsDecodeTheirArgumentsAndAnswerInTheirStyle) {
  fakes::FakePeer peer;
  // Stopping the peer leaves a well-formed address where nothing answers, which drives the calls
  // below onto their offline paths.
  peer.stop();
  // The slash added at the end must be gone when the address is read back.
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
  // With the server down, the password is compared with the one given at the registration above,
  // so that call has to come first: "wrong" is refused and "pw-123456" accepted.
  EXPECT_FALSE(verify.ok);
  EXPECT_EQ(verify.error, kOfflineMismatch);
  EXPECT_TRUE(call("VerifyDerezorPassword", R"(["a@b.kr","pw-123456"])").result.get<bool>());

  EXPECT_TRUE(call("QueueOfflineRegistration", R"([{"name":"n","grade":1}])").ok);
  // Decoding is strict: a number where the record has text, or too few arguments as in the next
  // call, makes the call fail instead of using a default.
  EXPECT_FALSE(call("QueueOfflineRegistration", R"([{"name":1}])").ok);
  EXPECT_FALSE(call("Register", R"(["too","few"])").ok);

  const auto endpoints = call("GetResolvedEndpoints", "[]");
  ASSERT_TRUE(endpoints.ok);
  EXPECT_EQ(endpoints.result.size(), 4u);
  EXPECT_TRUE(call("ResolveEndpoints", "[]").result.contains("ttl_seconds"));
  // A connection failure comes back in the record's error member here, not as a rejected call.
  EXPECT_EQ(call("ForgotPassword", R"(["a@b.kr"])").result["error"], "서버에 연결할 수 없습니다");
}

}  // namespace
}  // namespace kestrowan::session

namespace kestrowan::session {
namespace {

class PersonalBindingsTest : public test_support::SessionTest {
 protected:
  PersonalBindingsTest() { bindSessionOperations(binder_, proc().services); }
  bridge::CallOutcome call(const std::string& op, const std::string& args) { return binder_.invoke(op, args); }

  core::Binder binder_;
};

TEST_F(PersonalBindingsTest, PersonalOperationsTakeTheirRecordsAndRejectWithTheirMessages) {
  // A name of spaces alone counts as missing.
  const auto blank = call("SavePersonalProfile", R"([{"name":"  "}])");
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.error, kPersonalNameRequired);
  ASSERT_TRUE(call("SavePersonalProfile", R"([{"login_id":"A@B.kr","name":"이름","password":"pw-12345"}])").ok);
  // The login id comes back in lower case, and the password is not part of the answer.
  EXPECT_EQ(call("GetPersonalProfile", "[]").result.dump(), R"({"login_id":"a@b.kr","name":"이름"})");
  EXPECT_TRUE(call("HasPersonalCredentials", "[]").result.get<bool>());
  EXPECT_TRUE(call("VerifyPersonalLocalLogin", R"(["a@b.kr","pw-12345"])").result.get<bool>());
  // The current password is right, so it is the length of the new one that gets refused.
  EXPECT_EQ(call("ChangePersonalLocalPassword", R"(["pw-12345","short"])").error, kNewPasswordTooShort);

  // The sign-in screens pass more keys than a session has.
  ASSERT_TRUE(call("SavePersonalSession", R"([{"token":"t","email":"a@b.kr","name":"n","school_name":"x"}])").ok);
  EXPECT_EQ(call("GetPersonalSession", "[]").result.dump(), R"({"token":"t","email":"a@b.kr","name":"n"})");
  EXPECT_TRUE(call("PersonalLogout", "[]").ok);
  // Depends on the logout just before: with no session left, the answer is a failure record, yet
  // the call itself does not reject.
  EXPECT_EQ(call("PersonalFetchMe", "[]").result.dump(), R"({"success":false,"error":"로그인된 개인 계정이 없습니다."})");
  ASSERT_TRUE(call("ClearPersonalProfile", "[]").ok);
  EXPECT_FALSE(call("HasPersonalProfile", "[]").result.get<bool>());
}

}  // namespace
}  // namespace kestrowan::session
