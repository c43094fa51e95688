/*
 * These tests drive sign-in end to end against a fake HTTP server, covering server replies,
 * request bodies, the offline cache and password re-checks. The fixture routes a good login reply
 * and points the program at the fake peer. A test then changes the route, stops the peer or edits
 * the cache table before it signs in. Most offline tests first sign in online, because that fills
 * the row the offline check reads. Results are judged by the returned value, by the token and
 * school code held in process state, and by the stored row.
 */
#include "session/login.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "core/op_error.h"
#include "core/returned_error.h"
#include "tests/fakes/fake_peer.h"
#include "session/password_hash.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using core::test_support::returnedError;
using fakes::FakePeer;
using fakes::FakeReply;
using test_support::SessionTest;

// The school is nested inside the user here, while the sign-in result is flat: `school.name`
// becomes `school_name` and `school.code` becomes `school_code`.
constexpr char kGoodReply[] =
    R"({"token":"srv-token-1","refresh_token":"refresh-1","user":{"id":"u-7","name":"김교사","role":"teacher",)"
    R"("department":"교무부","task_name":"담임","position":"교사","class_phone":"02-123","grade":3,"class_num":2,)"
    R"("school":{"name":"한빛초등학교","code":"S123"}}})";

// Needs at least one recorded request, since `back()` on an empty list is undefined.
std::string lastBody(const FakePeer& peer) { return peer.requests().back().body; }

// The peer is a member, so it exists before the constructor body runs and `bringUp` can add routes
// to it.
class LoginTest : public SessionTest {
 protected:
  LoginTest() { bringUp(); }

  // Sets the default case of a reachable server that accepts the sign-in. Tests wanting another
  // answer route the same method and path again.
  void bringUp() {
    peer_.route("POST", "/api/auth/login", test_support::reply(200, kGoodReply));
    proc().services.school.SetAPIBase(peer_.baseUrl());
  }
  SchoolLogin& login() { return proc().services.login; }
  int64_t cachedRows() { return core::test_support::countRows(store(), "local_users"); }
  std::string storedHash(const std::string& identifier) {
    return store().with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT password FROM local_users WHERE phone = ?");
      stmt.bind(1, hashDeterministic(identifier));
      return stmt.step() ? stmt.text(0) : std::string("<none>");
    });
  }

  FakePeer peer_;
};

// A reply that would take minutes to read member by member; refused at once as unreadable.
std::string wideReply() {
  // The keys run from k0 to k199999, all inside the one object "x". The token, user and school
  // around it are complete, so only the width of "x" can make the sign-in fail.
  std::string x = R"({"k0":0)";
  for (int i = 1; i < 200000; ++i) x += ",\"k" + std::to_string(i) + "\":0";
  return R"({"token":"t","user":{"name":"n","role":"r","school":{"name":"s"}},"x":)" + x + "}}";
}

TEST_F(LoginTest, ServerRepliesBecomeLoginResults) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool success;
    std::string error;
  };
  // The expected error separates three groups: a body that is not a readable JSON object, an
  // object lacking a needed member, and an HTTP failure. For the last, the server's own text is
  // passed on if it is a string. A numeric error or an HTML page gives an empty text.
  const Case cases[] = {
      {"numbers where text is expected", 200,
       R"({"token":"t","user":{"id":42,"name":"n","role":"r","department":7,"grade":3.9,"class_num":"2",)"
       R"("school":{"name":"s","code":99}}})",
       true, ""},
      {"missing user", 200, R"({"token":"t"})", false, kReplyMalformed},
      {"user that is not an object", 200, R"({"token":"t","user":"u"})", false, kReplyMalformed},
      {"missing token", 200, R"({"user":{"name":"n","role":"r","school":{"name":"s"}}})", false, kReplyMalformed},
      {"not JSON", 200, "<html>oops</html>", false, kReplyUnreadable},
      {"JSON array", 200, "[1]", false, kReplyUnreadable},
      {"school without a name", 200, R"({"token":"t","user":{"name":"n","role":"r","school":{"code":"c"}}})", false,
       kReplyNoSchool},
      {"no role", 200, R"({"token":"t","user":{"name":"n","school":{"name":"s"}}})", false, kReplyNoUserInfo},
      {"401 with error", 401, R"({"error":"비밀번호가 틀렸습니다"})", false, "비밀번호가 틀렸습니다"},
      {"401 with a numeric error", 401, R"({"error":5,"code":"x"})", false, ""},
      {"HTML 502", 502, "<html><body>Bad Gateway</body></html>", false, ""},
      {"a good reply beside one object of 200,000 keys", 200, wideReply(), false, kReplyUnreadable},
  };
  for (const Case& c : cases) {
    // Set again for each case, because a successful case replaces the token and would spoil the
    // check that a failure leaves the earlier sign-in alone.
    proc().state.setSignIn("previous-token", "PREV");
    peer_.route("POST", "/api/auth/login", test_support::reply(c.status, c.body));
    const LoginResult r = login().Login("010-1111-2222", "pw");
    EXPECT_EQ(r.success, c.success) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_FALSE(r.is_offline) << c.what;
    if (!c.success) {
      // Comparing the whole JSON form shows that a failed result carries nothing but the error,
      // with no half-read token or user fields.
      EXPECT_EQ(base::dumpJson(base::Json(r)), base::dumpJson(base::Json(failedLogin(c.error)))) << c.what;
      EXPECT_EQ(proc().state.authToken(), "previous-token") << c.what;
      EXPECT_EQ(proc().state.schoolCode(), "PREV") << c.what;
    }
  }
  // The first case in detail: wrong types read as empty, a fraction is cut.
  peer_.route("POST", "/api/auth/login", test_support::reply(200, cases[0].body));
  // The route has to be set again above because the loop ends on the wide reply. Here the numeric
  // id 42, department 7 and code 99 read as "", the grade 3.9 becomes 3, and the text "2" for the
  // class number becomes 0.
  const LoginResult r = login().Login("010-1111-2222", "pw");
  EXPECT_EQ(r.user_id, "");
  EXPECT_EQ(r.department, "");
  EXPECT_EQ(r.grade, 3);
  EXPECT_EQ(r.class_num, 0);
  EXPECT_EQ(r.school_code, "");
}

TEST_F(LoginTest, SuccessfulSignInInstallsAndCachesTheResult) {
  const LoginResult r = login().Login("010-1111-2222", "correct horse");
  ASSERT_TRUE(r.success);
  // The comparison is of exact text, so it also fixes the member order and shows that a successful
  // online result prints neither an error nor an offline flag.
  EXPECT_EQ(base::dumpJson(base::Json(r)),
            R"({"success":true,"token":"srv-token-1","refresh_token":"refresh-1","user_id":"u-7","user_name":"김교사",)"
            R"("user_role":"teacher","school_name":"한빛초등학교","department":"교무부","task_name":"담임","position":"교사",)"
            R"("class_phone":"02-123","grade":3,"class_num":2,"school_code":"S123"})");
  EXPECT_EQ(proc().state.authToken(), "srv-token-1");
  EXPECT_EQ(proc().state.schoolCode(), "S123");

  // The row holds no clear identifier, password or token.
  store().with([](core::Connection& c) {
    // The query has no WHERE clause: one successful step followed by a failed one proves that the
    // sign-in wrote exactly one row.
    auto stmt = c.prepare("SELECT phone, password, profile_json, school_code FROM local_users");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.text(0), hashDeterministic("010-1111-2222"));
    EXPECT_EQ(stmt.text(1).rfind("$2b$", 0), 0u);
    EXPECT_EQ(stmt.text(2).find("srv-token-1"), std::string::npos);
    EXPECT_EQ(stmt.text(3), "S123");
    EXPECT_FALSE(stmt.step());
  });
}

TEST_F(LoginTest, RequestBodyCarriesTheNormalisedIdentifier) {
  // An address is trimmed, lower-cased and sent as `login_id`. A number is only trimmed, here of a
  // space and a tab, and sent as `phone`. An empty identifier sends neither member, so the body
  // holds the password alone.
  login().Login("  Teacher@School.KR ", "pw1");
  EXPECT_EQ(lastBody(peer_), R"({"login_id":"teacher@school.kr","password":"pw1"})");
  login().Login(" 010-1234-5678\t", "pw2");
  EXPECT_EQ(lastBody(peer_), R"({"phone":"010-1234-5678","password":"pw2"})");
  login().Login("", "pw3");
  EXPECT_EQ(lastBody(peer_), R"({"password":"pw3"})");
  EXPECT_EQ(peer_.requests().back().header("Content-Type"), "application/json");
}

// The first sign-in must succeed online, as it alone writes the row that the later offline sign-in
// depends on. The token was held in process state, so it is empty after the restart and comes back
// from the decrypted profile.
TEST_F(LoginTest, OfflineRoundTripAcrossARestart) {
  ASSERT_TRUE(login().Login("010-1111-2222", "correct horse").success);

  // The program starts again with the school server down.
  restart();
  peer_.stop();
  proc().services.school.SetAPIBase(peer_.baseUrl());
  EXPECT_EQ(proc().state.authToken(), "");

  const LoginResult r = login().Login("010-1111-2222", "correct horse");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(r.is_offline);
  EXPECT_EQ(r.token, "srv-token-1");
  EXPECT_EQ(r.user_name, "김교사");
  EXPECT_EQ(proc().state.authToken(), "srv-token-1");
  EXPECT_EQ(proc().state.schoolCode(), "S123");

  // A wrong password offline (the lock screen's re-check) leaves the earlier sign-in intact.
  const LoginResult wrong = login().Login("010-1111-2222", "wrong");
  EXPECT_FALSE(wrong.success);
  EXPECT_EQ(wrong.error, kOfflineMismatch);
  EXPECT_EQ(proc().state.authToken(), "srv-token-1");
  EXPECT_EQ(proc().state.schoolCode(), "S123");

  // An unknown identifier gives the same text as a wrong password, so the answer does not tell
  // whether an account is cached.
  const LoginResult unknown = login().Login("010-9999-9999", "correct horse");
  EXPECT_EQ(unknown.error, kOfflineMismatch);
  EXPECT_EQ(proc().state.authToken(), "srv-token-1");
}

TEST_F(LoginTest, CacheKeyIsTheIdentifierAsTyped) {
  ASSERT_TRUE(login().Login(" Teacher@School.KR ", "pw").success);
  peer_.stop();
  EXPECT_FALSE(login().Login("teacher@school.kr", "pw").success);
  EXPECT_TRUE(login().Login(" Teacher@School.KR ", "pw").success);
}

TEST_F(LoginTest, AnIdentifierTypedAsAtSignUpFindsTheSignUpsRow) {
  // The offline sign-up keys its row by the address as the server receives it; the teacher
  // then types the address exactly as on the sign-up form.
  peer_.stop();
  const LoginResult signup = proc().services.registration.RegisterWithEmail(
      "S9", "별빛중학교", "이교사", " Lee@Star.KR ", "010-5555", "pw-signup", "teacher", "", "", "", "", 0, 0);
  ASSERT_TRUE(signup.success) << signup.error;
  // Clears what the sign-up may have installed, so that the school code S9 checked at the end can
  // only come from the offline sign-in.
  proc().state.setSignIn("", "");
  const LoginResult r = login().Login(" Lee@Star.KR ", "pw-signup");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.token, "offline_token_signup_lee@star.kr");
  EXPECT_EQ(proc().state.schoolCode(), "S9");
}

// A reply may name a school without giving its code. The code already in state then stays in force
// and is written to the row as well.
TEST_F(LoginTest, ReplyWithoutSchoolCodeKeepsAndCachesThePreviousCode) {
  proc().state.setSchoolCode("OLD");
  peer_.route("POST", "/api/auth/login",
              test_support::reply(200, R"({"token":"t2","user":{"name":"n","role":"r","school":{"name":"s"}}})"));
  ASSERT_TRUE(login().Login("id-1", "pw").success);
  EXPECT_EQ(proc().state.authToken(), "t2");
  EXPECT_EQ(proc().state.schoolCode(), "OLD");
  peer_.stop();
  // Changing the code to OTHER shows that the offline result takes OLD from the cached row and not
  // from whatever the state holds at that moment.
  proc().state.setSignIn("", "OTHER");
  const LoginResult r = login().Login("id-1", "pw");
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.school_code, "OLD");
  EXPECT_EQ(proc().state.schoolCode(), "OLD");
}

TEST_F(LoginTest, LegacyHashIsUpgradedOnUse) {
  ASSERT_TRUE(login().Login("legacy-id", "old-pass").success);
  store().with([](core::Connection& c) {
    // Puts the row in its older form by replacing the bcrypt hash with the plain deterministic
    // hash of the same password.
    c.exec("UPDATE local_users SET password = ? WHERE phone = ?", hashDeterministic("old-pass"),
           hashDeterministic("legacy-id"));
  });
  peer_.stop();
  // A failed attempt must leave the old hash as it is. Only a matching password may be hashed
  // anew, or a wrong guess would become the stored password.
  EXPECT_FALSE(login().Login("legacy-id", "not-it").success);
  EXPECT_EQ(storedHash("legacy-id"), hashDeterministic("old-pass"));
  ASSERT_TRUE(login().Login("legacy-id", "old-pass").success);
  const std::string upgraded = storedHash("legacy-id");
  EXPECT_EQ(upgraded.rfind("$2", 0), 0u);
  EXPECT_TRUE(verifyOfflinePassword(upgraded, "old-pass"));
  // The second offline sign-in goes through the new bcrypt hash, which shows that the upgraded row
  // is still usable.
  EXPECT_TRUE(login().Login("legacy-id", "old-pass").success);
}

// Each syllable takes three bytes in UTF-8, so 24 of them fill 72 bytes, the most bcrypt reads,
// and the final letter falls just beyond.
std::string hangulThenA() {
  std::string s;
  for (int i = 0; i < 24; ++i) s += "가";
  return s + "a";  // 73 bytes
}

// Plain bcrypt ignores what follows byte 72, so a longer password and its first 72 bytes would
// look alike. The test requires the full password to be accepted, and both the 72-byte prefix and
// the password with one more letter to be refused.
TEST_F(LoginTest, APasswordOverBcryptsLimitWorksOfflineToo) {
  for (const std::string& password : {hangulThenA(), std::string(200, 'p')}) {
    SCOPED_TRACE(password.size());
    // The previous pass stopped the peer, and the online sign-in below needs it to fill the cache.
    peer_.start();
    // The length is part of the identifier, giving "long-73" and "long-200", so the passes use
    // separate rows.
    const std::string id = "long-" + std::to_string(password.size());
    ASSERT_TRUE(login().Login(id, password).success);
    peer_.stop();
    proc().state.setSignIn("current", "CUR");
    EXPECT_TRUE(login().VerifyDerezorPassword(id, password));
    EXPECT_THROW(login().VerifyDerezorPassword(id, password.substr(0, 72)), core::OpError);
    const LoginResult offline = login().Login(id, password);
    ASSERT_TRUE(offline.success) << offline.error;
    EXPECT_TRUE(offline.is_offline);
    EXPECT_EQ(login().Login(id, password + "x").error, kOfflineMismatch);
    EXPECT_EQ(login().Login(id, password.substr(0, 72)).error, kOfflineMismatch);
  }
}

// Here the row is written by the offline sign-up instead of an online sign-in, so this path must
// handle the bytes beyond 72 in the same way.
TEST_F(LoginTest, AnOfflineSignUpWithALongPasswordSignsInOffline) {
  peer_.stop();
  const std::string password = hangulThenA();
  const LoginResult signup = proc().services.registration.RegisterWithEmail(
      "S9", "별빛중학교", "이교사", "lee@star.kr", "010-5555", password, "teacher", "", "", "", "", 0, 0);
  ASSERT_TRUE(signup.success) << signup.error;
  proc().state.setSignIn("", "");
  EXPECT_TRUE(login().Login("lee@star.kr", password).success);
  EXPECT_EQ(login().Login("lee@star.kr", password.substr(0, 72)).error, kOfflineMismatch);
}

// The password hash is still good, so the check passes and only the profile fails to parse. That
// is why the error is empty and not the mismatch text.
TEST_F(LoginTest, UnreadableCachedProfileFailsWithoutTouchingTheSignIn) {
  ASSERT_TRUE(login().Login("id-x", "pw").success);
  store().with([](core::Connection& c) { c.exec("UPDATE local_users SET profile_json = 'garbage'"); });
  peer_.stop();
  proc().state.setSignIn("current", "CUR");
  const LoginResult r = login().Login("id-x", "pw");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(proc().state.authToken(), "current");
  EXPECT_EQ(proc().state.schoolCode(), "CUR");
}

TEST_F(LoginTest, OfflineWithoutStoreSaysSo) {
  restart(false);
  peer_.stop();
  proc().services.school.SetAPIBase(peer_.baseUrl());
  EXPECT_EQ(login().Login("id", "pw").error, "오프라인 환경이며 로컬 DB를 사용할 수 없습니다.");
  // An address that forms no request is the same as an unreachable server.
  proc().services.school.SetAPIBase("http://bad host:5200");
  EXPECT_EQ(login().Login("id", "pw").error, "오프라인 환경이며 로컬 DB를 사용할 수 없습니다.");
}

// With the server up, verification asks the server but keeps nothing from its reply: the token
// stays "current" and the cache table stays empty.
TEST_F(LoginTest, VerifyPasswordOnlineInstallsNothing) {
  proc().state.setSignIn("current", "CUR");
  peer_.route("GET", "/health", test_support::reply(200, "ok"));
  EXPECT_TRUE(login().VerifyDerezorPassword("010-1", "pw"));
  EXPECT_EQ(proc().state.authToken(), "current");
  EXPECT_EQ(cachedRows(), 0);

  peer_.route("POST", "/api/auth/login", test_support::reply(401, R"({"error":"잠긴 계정입니다"})"));
  EXPECT_EQ(returnedError([&] { login().VerifyDerezorPassword("010-1", "pw"); }), "잠긴 계정입니다");
  // A refusal without an error text falls back to the fixed mismatch message, whereas `Login`
  // returns an empty error for the same kind of reply.
  peer_.route("POST", "/api/auth/login", test_support::reply(401, "{}"));
  EXPECT_EQ(returnedError([&] { login().VerifyDerezorPassword("010-1", "pw"); }), kPasswordMismatch);
}

// The online sign-in supplies the cached row. The state is then overwritten, so any installing by
// the offline check would show as a change from "current" and "CUR".
TEST_F(LoginTest, VerifyPasswordOfflineUsesTheCacheAndInstallsNothing) {
  ASSERT_TRUE(login().Login("010-2", "pw").success);
  peer_.stop();
  proc().state.setSignIn("current", "CUR");
  EXPECT_TRUE(login().VerifyDerezorPassword("010-2", "pw"));
  EXPECT_EQ(proc().state.authToken(), "current");
  EXPECT_EQ(proc().state.schoolCode(), "CUR");
  EXPECT_EQ(returnedError([&] { login().VerifyDerezorPassword("010-2", "nope"); }), kOfflineMismatch);
}

TEST_F(LoginTest, VerifyPasswordInPersonalMode) {
  // The profile is encrypted before it is saved, as the check expects to decrypt it. A fatal
  // assertion leaves only this lambda, which must therefore return void.
  const auto save = [&](const std::string& profile) {
    ASSERT_FALSE(proc().settings.setAppSetting("personal_profile", proc().secure.crypto()->Encrypt(profile)));
  };
  proc().mode.SetAppMode("personal");
  // Folds the outcomes into one text: "ok", "false", or the message of the thrown error. Each
  // expectation can then be a single comparison.
  const auto reason = [&](const std::string& id, const std::string& pw) -> std::string {
    try {
      return login().VerifyDerezorPassword(id, pw) ? "ok" : "false";
    } catch (const core::OpError& e) {
      return e.what();
    }
  };
  EXPECT_EQ(reason("a@b.kr", "pw"), kNoPasswordRegistered);

  const std::string hash = hashOfflinePassword("pw", test_support::kTestBcryptCost);
  // The profile has two different addresses, and either one identifies the user once trimmed and
  // compared without regard to case. The password keeps its case, so "PW" is refused.
  save(R"({"login_id":"t@school.kr","email":"T.Mail@School.KR","name":"n","password_hash":")" + hash + "\"}");
  EXPECT_EQ(reason(" T@SCHOOL.KR ", "pw"), "ok");
  EXPECT_EQ(reason("t.mail@school.kr", "pw"), "ok");
  EXPECT_EQ(reason("other@school.kr", "pw"), kUserIdMismatch);
  EXPECT_EQ(reason("t@school.kr", "PW"), kPasswordMismatch);

  // A profile with neither a login id nor an address has nothing to compare, so any identifier
  // passes and the password decides. The older deterministic hash is accepted here too.
  save(R"({"name":"n","password_hash":")" + hashDeterministic("legacy") + "\"}");
  EXPECT_EQ(reason("anyone", "legacy"), "ok");
}

TEST_F(LoginTest, SecretsNeverReachTheLogOrErrorTexts) {
  // Logging is started before the first sign-in so that the ring holds the lines of all three
  // attempts: a success, a server error and an offline mismatch.
  base::initLogging();
  const std::string password = "Sup3r-Secret-Pw";
  ASSERT_TRUE(login().Login("010-3", password).success);
  peer_.route("POST", "/api/auth/login", test_support::reply(500, "{}"));
  const LoginResult failed = login().Login("010-3", password);
  peer_.stop();
  const LoginResult offline = login().Login("010-3", password + "x");
  for (const std::string& text : {failed.error, offline.error}) {
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find("srv-token-1"), std::string::npos);
  }
  for (const std::string& line : base::logRingEntries()) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find("srv-token-1"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kestrowan::session
