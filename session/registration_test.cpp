/*
 * Runs sign-up and password reset against a fake HTTP peer, then checks the results, the bodies
 * sent, the installed token and the rows left in the local store. A route on the peer fixes the
 * server's answer, while stopping the peer leaves requests unanswered and so drives the offline
 * path. Tests of refused sign-ups mostly install a known token first, so that an unwanted sign-in
 * would show as a changed token.
 */
#include "session/registration.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "tests/fakes/fake_peer.h"
#include "session/password_hash.h"
#include "session/password_reset.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using core::test_support::returnedError;
using fakes::FakePeer;
using fakes::FakeReply;
using test_support::SessionTest;

// Also used as a login reply below, since both endpoints are read in the same shape. The school
// code "N1" in it is what ends up in the state.
constexpr char kCreatedReply[] =
    R"({"token":"new-token","user":{"id":"u1","name":"박교사","role":"teacher","school":{"name":"새싹초","code":"N1"}}})";

class RegistrationTest : public SessionTest {
 protected:
  // Points the services at the peer. Tests that call restart() set the address again afterwards.
  RegistrationTest() { proc().services.school.SetAPIBase(peer_.baseUrl()); }

  Registration& registration() { return proc().services.registration; }
  LoginResult signUp(const std::string& email = " Park@Sprout.KR ", const std::string& phone = "010-7777-8888",
                     const std::string& school = "N1") {
    return registration().RegisterWithEmail(school, "새싹초", "박교사", email, phone, "pw-12345", "teacher", "", "교무부",
                                            "", "", 0, 2);
  }
  // Reads the queue back in id order and decrypts each row with the process's current key.
  std::vector<base::Json> queuedPayloads() {
    return store().with([&](core::Connection& c) {
      std::vector<base::Json> out;
      auto stmt = c.prepare("SELECT payload_json FROM offline_registrations ORDER BY id");
      while (stmt.step()) {
        // Checked on the stored text before decryption: the typed password must not be readable in
        // the database.
        EXPECT_EQ(stmt.text(0).find("pw-12345"), std::string::npos);
        out.push_back(*base::parseJson(proc().secure.crypto()->Decrypt(stmt.text(0))));
      }
      return out;
    });
  }

  FakePeer peer_;
};

// The body is compared as one whole string, so a key that is reordered, or dropped for being empty
// or zero, such as "grade":0, fails the test.
TEST_F(RegistrationTest, OnlineSignUpSendsAllFourteenKeys) {
  peer_.route("POST", "/api/auth/register", test_support::reply(201, kCreatedReply));
  proc().state.setSignIn("old", "OLD");
  const LoginResult r = signUp();
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(peer_.requests().back().body,
            R"({"class_num":2,"class_phone":"","department":"교무부","email":"park@sprout.kr","grade":0,)"
            R"("login_id":"park@sprout.kr","name":"박교사","password":"pw-12345","phone":"010-7777-8888",)"
            R"("position":"","role":"teacher","school_code":"N1","school_name":"새싹초","task_name":""})");
  EXPECT_EQ(proc().state.authToken(), "new-token");
  EXPECT_EQ(proc().state.schoolCode(), "N1");
  // Accepted online: nothing queued, nothing cached until the first online sign-in.
  EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations"), 0);
  EXPECT_EQ(core::test_support::countRows(store(), "local_users"), 0);
}

TEST_F(RegistrationTest, ServerRefusalsBecomeResults) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // The rows cover a text error passed on as it is, an error that is not text and gives an empty
  // message, a body that is not JSON, JSON without "error", and a 201 that carries neither a token
  // nor a school code. The last shows that a 201 status alone does not sign anyone in.
  const Case cases[] = {
      {409, R"({"error":"이미 가입된 계정입니다"})", "이미 가입된 계정입니다"},
      {400, R"({"error":12})", ""},
      {500, "<html>Internal</html>", kSignupFailed},
      {422, R"({"message":"x"})", kSignupFailed},
      {201, R"({"user":{"name":"n","role":"r","school":{"name":"s"}}})", kReplyMalformed},
  };
  for (const Case& c : cases) {
    // Reset for each case, so the check for "old" at the end speaks for that case alone.
    proc().state.setSignIn("old", "OLD");
    peer_.route("POST", "/api/auth/register", test_support::reply(c.status, c.body));
    const LoginResult r = signUp();
    EXPECT_FALSE(r.success) << c.body;
    EXPECT_EQ(r.error, c.error) << c.body;
    EXPECT_EQ(proc().state.authToken(), "old") << c.body;
  }
}

// Covers the whole offline path: queued row, offline token, and a later sign-in from the cache.
TEST_F(RegistrationTest, OfflineSignUpQueuesCompactPayloadAndSignsIn) {
  peer_.stop();
  // Set to a different school first, so the "N1" expected below has to come from the sign-up
  // itself.
  proc().state.setSchoolCode("OTHER-SCHOOL");
  const LoginResult r = signUp();
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(r.is_offline);
  EXPECT_EQ(r.token, "offline_token_signup_park@sprout.kr");
  EXPECT_EQ(r.user_id, "offline_user_park@sprout.kr");
  EXPECT_EQ(r.school_code, "N1");
  EXPECT_EQ(proc().state.authToken(), "offline_token_signup_park@sprout.kr");
  EXPECT_EQ(proc().state.schoolCode(), "N1");

  const auto payloads = queuedPayloads();
  ASSERT_EQ(payloads.size(), 1u);
  // Here the keys follow the KESTROWAN_RECORD order, not the alphabetical order of the online
  // body. The empty class_phone, task_name and position and the zero grade are left out; class_num
  // 2 stays.
  EXPECT_EQ(base::dumpJson(payloads[0]),
            R"({"school_code":"N1","school_name":"새싹초","name":"박교사","login_id":"park@sprout.kr",)"
            R"("phone":"010-7777-8888","email":"park@sprout.kr","password":"pw-12345","role":"teacher",)"
            R"("department":"교무부","class_num":2})");

  // Signed in with the same identifier later, offline: school N1's code is installed.
  proc().state.setSignIn("", "OTHER-SCHOOL");
  // The peer is still stopped and the state says OTHER-SCHOOL, so "N1" can only come from what was
  // cached at sign-up.
  const LoginResult again = proc().services.login.Login("park@sprout.kr", "pw-12345");
  ASSERT_TRUE(again.success) << again.error;
  EXPECT_EQ(proc().state.schoolCode(), "N1");
}

TEST_F(RegistrationTest, OfflineSignUpWithoutEmailUsesThePhoneAsTyped) {
  peer_.stop();
  const LoginResult r = registration().Register("N1", "새싹초", "박교사", " 010-1 ", "pw-12345", "teacher", "", "", "",
                                                "", 0, 0);
  ASSERT_TRUE(r.success) << r.error;
  // The blanks around the phone are kept: unlike the e-mail it is not trimmed, and Login below is
  // given the identical text.
  EXPECT_EQ(r.token, "offline_token_signup_ 010-1 ");
  EXPECT_EQ(r.user_id, "offline_user_ 010-1 ");
  EXPECT_TRUE(proc().services.login.Login(" 010-1 ", "pw-12345").success);
  const auto payloads = queuedPayloads();
  ASSERT_EQ(payloads.size(), 1u);
  // With no e-mail both keys are absent rather than empty, so the replay sends a body without
  // them.
  EXPECT_FALSE(payloads[0].contains("login_id"));
  EXPECT_FALSE(payloads[0].contains("email"));
  EXPECT_FALSE(payloads[0].contains("grade"));
}

TEST_F(RegistrationTest, OfflineSignUpCannotOpenAnotherAccountsMachine) {
  // A teacher signed in here before: a sign-up typed against an unreachable address must not
  // get in to that teacher's records, nor replace the teacher's cached password.
  peer_.route("POST", "/api/auth/login", test_support::reply(200, kCreatedReply));
  // This online sign-in caches the real password, which is what makes the machine count as holding
  // an account.
  ASSERT_TRUE(proc().services.login.Login("park@sprout.kr", "real-password").success);
  peer_.stop();
  proc().state.setSignIn("teacher-token", "N1");

  // Tries a stranger's address and then the cached teacher's own; the second would overwrite the
  // cached password if the refusal came after caching.
  for (const std::string& email : {std::string("intruder@x.kr"), std::string("park@sprout.kr")}) {
    const LoginResult r = signUp(email);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, kOfflineSignupRefused);
  }
  EXPECT_EQ(proc().state.authToken(), "teacher-token");
  EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations"), 0);
  // The peer is stopped, so both sign-ins are answered from the cache: the password from the
  // refused sign-up fails and the first one still works.
  EXPECT_FALSE(proc().services.login.Login("park@sprout.kr", "pw-12345").success);
  EXPECT_TRUE(proc().services.login.Login("park@sprout.kr", "real-password").success);
}

TEST_F(RegistrationTest, OfflineSignUpCannotOpenRecordsOfAnAccountNotYetCached) {
  // Signed up online: no cached sign-in yet, but the roster already lives here.
  peer_.route("POST", "/api/auth/register", test_support::reply(201, kCreatedReply));
  ASSERT_TRUE(signUp().success);
  // Confirms the starting point: with no cached sign-in, the refusal below has to come from the
  // student row.
  ASSERT_EQ(core::test_support::countRows(store(), "local_users"), 0);
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('s1', 1, 'x', 1, 2)");
  });
  peer_.stop();
  proc().state.setSignIn("teacher-token", "N1");

  // The student row is the only thing found here, and one row in one listed table is enough to
  // refuse.
  const LoginResult r = signUp("intruder@x.kr");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, kOfflineSignupRefused);
  EXPECT_EQ(proc().state.authToken(), "teacher-token");
  EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations"), 0);
  EXPECT_EQ(core::test_support::countRows(store(), "local_users"), 0);

  // A queued roster write of that teacher counts the same: the new account would replay it.
  store().with([](core::Connection& c) {
    c.exec("DELETE FROM local_students");
    c.exec("INSERT INTO local_offline_actions (method, url, payload_json) VALUES ('PUT', '/api/core/users/s1', '')");
  });
  // The student is deleted by now, so the waiting write is what refuses this sign-up.
  EXPECT_EQ(signUp("intruder@x.kr").error, kOfflineSignupRefused);

  // With the records gone the machine is a fresh one again.
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_offline_actions"); });
  // Success also shows that the refused attempts left nothing behind: offline_registrations is
  // itself among the tables checked, so a stray queued row would refuse this one too.
  EXPECT_TRUE(signUp("intruder@x.kr").success);
}

TEST_F(RegistrationTest, OfflineSignUpRefusedBesideAPersonalProfile) {
  // A personal profile is the only trace of an account here: no sign-in was cached and no records
  // were added. ASSERT_FALSE is right because the setter's result is false when it succeeds.
  ASSERT_FALSE(proc().settings.setAppSetting("personal_profile", proc().secure.crypto()->Encrypt(R"({"name":"n"})")));
  peer_.stop();
  EXPECT_EQ(signUp().error, kOfflineSignupRefused);
}

TEST_F(RegistrationTest, QueueFailuresAreReported) {
  peer_.stop();
  // Comes back without a local database, so the check for other accounts is skipped and the
  // queue's own failure is reported.
  restart(false);
  proc().services.school.SetAPIBase(peer_.baseUrl());
  const LoginResult r = signUp();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "오프라인 등록 정보를 저장할 수 없습니다: 로컬 DB가 초기화되지 않았습니다");
  // The failure came before the sign-in was installed, so the token is still empty.
  EXPECT_EQ(proc().state.authToken(), "");

  // Called directly, the queue throws the bare text; the prefix seen above is added by
  // registerOffline.
  EXPECT_EQ(returnedError([&] { registration().QueueOfflineRegistration(RegisterRequest{}); }), "로컬 DB가 초기화되지 않았습니다");

  // A store without a usable key stores nothing.
  restart();
  proc().secure.publishCrypto(std::make_shared<const core::Crypto>());
  proc().services.school.SetAPIBase(peer_.baseUrl());
  const LoginResult keyless = signUp();
  EXPECT_FALSE(keyless.success);
  // rfind from position 0 is a "starts with" test: the prefix is fixed here, while the cipher's
  // own text after it is left open.
  EXPECT_EQ(keyless.error.rfind(kOfflineQueueFailedPrefix, 0), 0u);
  // Encryption fails before the insert, and the sign-up returns before caching, so both tables
  // stay empty.
  EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations"), 0);
  EXPECT_EQ(core::test_support::countRows(store(), "local_users"), 0);
}

TEST_F(RegistrationTest, RegisterRequestReadsStrictly) {
  // A null class_num and an unknown key are both accepted.
  const RegisterRequest r = base::Json::parse(R"({"name":"n","grade":3,"class_num":null,"extra":1})").get<RegisterRequest>();
  EXPECT_EQ(r.name, "n");
  EXPECT_EQ(r.grade, 3);
  // A member of the wrong type throws instead of being converted: "3" is not read as 3, and 2.5 is
  // not cut to 2.
  EXPECT_THROW((void)base::Json::parse(R"({"name":5})").get<RegisterRequest>(), base::Json::exception);
  EXPECT_THROW((void)base::Json::parse(R"({"grade":"3"})").get<RegisterRequest>(), base::Json::exception);
  EXPECT_THROW((void)base::Json::parse(R"({"grade":2.5})").get<RegisterRequest>(), base::Json::exception);
}

// Derives from RegistrationTest for the peer and its address; googletest does not run the sign-up
// tests again for this fixture.
class PasswordResetTest : public RegistrationTest {
 protected:
  PasswordReset& reset() { return proc().services.password_reset; }
};

// Routing the same path again replaces its reply, so each step below answers to the route set just
// before it.
TEST_F(PasswordResetTest, RequestsAndRepliesMapToResults) {
  peer_.route("POST", "/api/auth/forgot-password", test_support::reply(200, R"({"message":"메일을 보냈습니다"})"));
  EXPECT_EQ(base::dumpJson(base::Json(reset().ForgotPassword("a@b.kr"))), R"({"ok":true,"message":"메일을 보냈습니다"})");
  EXPECT_EQ(peer_.requests().back().body, R"({"email":"a@b.kr"})");

  peer_.route("POST", "/api/auth/forgot-password", test_support::reply(200, "{}"));
  // A reply without a message is still a success, and the key is then left out of the result
  // rather than sent empty.
  EXPECT_EQ(base::dumpJson(base::Json(reset().ForgotPassword("a@b.kr"))), R"({"ok":true})");

  peer_.route("POST", "/api/auth/forgot-password", test_support::reply(404, R"({"error":"없는 계정입니다"})"));
  EXPECT_EQ(reset().ForgotPassword("a@b.kr").error, "없는 계정입니다");
  peer_.route("POST", "/api/auth/forgot-password", test_support::reply(500, "<html/>"));
  // A body that is not JSON gives the fixed text for this call instead of the server's page.
  EXPECT_EQ(reset().ForgotPassword("a@b.kr").error, kForgotPasswordFailed);

  peer_.route("POST", "/api/auth/reset-password", test_support::reply(400, R"({"error":7})"));
  const BasicAPIResponse r = reset().ResetPassword("a@b.kr", "123456", "new-pass-1");
  EXPECT_FALSE(r.ok);
  // An error that is not text gives the fixed message here, whereas sign-up returns an empty one
  // for the same kind of reply.
  EXPECT_EQ(r.error, kResetPasswordFailed);
  EXPECT_EQ(peer_.requests().back().body, R"({"code":"123456","email":"a@b.kr","new_password":"new-pass-1"})");

  peer_.route("POST", "/api/auth/reset-password", test_support::reply(200, R"({"message":"ok"})"));
  EXPECT_TRUE(reset().ResetPassword("a@b.kr", "123456", "new-pass-1").ok);

  peer_.stop();
  // With the peer stopped both calls return a failed result that says the server is unreachable,
  // rather than throwing.
  EXPECT_EQ(base::dumpJson(base::Json(reset().ForgotPassword("a@b.kr"))), R"({"ok":false,"error":"서버에 연결할 수 없습니다"})");
  EXPECT_EQ(reset().ResetPassword("a@b.kr", "1", "2").error, kServerUnreachable);
}

}  // namespace
}  // namespace kestrowan::session
