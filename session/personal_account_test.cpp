/*
 * Runs the account calls over loopback sockets against fake servers and checks the results, the
 * requests sent and what the local store holds afterwards. The fixture names its peer through
 * PERSONAL_SYNC_SERVER_URL. A test then either puts FakePersonalSync on that peer for the whole
 * path from sign-up to sign-in, or routes single paths to fixed replies. The tests with silent
 * servers build a second SessionProcess with short limits so that they end quickly.
 */
#include "session/personal_account.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "core/local_data_owner.h"
#include "core/op_error.h"
#include "core/test_stores.h"
#include "session/session_test_support.h"
#include "tests/fakes/fake_personal_sync.h"
#include "tests/fakes/loopback_listener.h"

namespace kestrowan::session {
namespace {

using test_support::reply;

// A listener on a loopback address that reads what arrives and resets the connection.
class ResettingListener {
 public:
  // When listening fails no thread is started, which is why the destructor asks joinable() first.
  ResettingListener() {
    fd_ = fakes::listenOn("127.0.1.21", port_);
    if (!fd_.valid()) return;
    // The thread works on this object's fd_, so the object has to stay where it is until the
    // destructor has joined it.
    thread_ = std::thread([this] {
      for (;;) {
        const int conn = ::accept(fd_.get(), nullptr, nullptr);
        // accept fails once the destructor has shut the socket down; this is the loop's only way
        // out.
        if (conn < 0) return;
        char buf[4096];
        (void)::recv(conn, buf, sizeof buf, 0);
        // Linger switched on with zero seconds makes close drop the connection at once, so the
        // client sees a reset and not an ordinary end of the stream.
        const linger hard{1, 0};  // close with RST
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(conn);
      }
    });
  }
  // The shutdown has to come before the join: it wakes the thread out of accept, and without it
  // the join would wait forever.
  ~ResettingListener() {
    ::shutdown(fd_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.1.21:" + std::to_string(port_); }

 private:
  base::UniqueFd fd_;
  int port_ = 0;
  std::thread thread_;
};

// The sign-in screen's rule: an error naming the connection leads to this PC's password.
bool leadsToLocalCheck(const std::string& error) {
  // Either word is enough. The Korean one is part of kSyncUnreachablePrefix, the English one comes
  // from the HTTP client's own text.
  return error.find("connect") != std::string::npos || error.find("연결") != std::string::npos;
}

// Every call against a fake sync server named through PERSONAL_SYNC_SERVER_URL.
class PersonalAccountTest : public test_support::SessionTest {
 protected:
  // The spaces and the doubled slash are deliberate: the calls reach their routes only if the
  // address is trimmed before a path is added. peer_ is a member, so it already has its address
  // when this body runs.
  PersonalAccountTest() { pointAt(" " + peer_.baseUrl() + "// "); }
  // The variable belongs to the whole test process and would otherwise still be set for later
  // tests.
  ~PersonalAccountTest() override { unsetenv("PERSONAL_SYNC_SERVER_URL"); }
  void pointAt(const std::string& url) { setenv("PERSONAL_SYNC_SERVER_URL", url.c_str(), 1); }

  // Fetched through proc() at each use and not held, since some tests call restart() in between.
  PersonalAccount& account() { return proc().services.personal_account; }
  PersonalProfileStore& profiles() { return proc().services.personal_profile; }
  // Needs at least one logged request; back() on an empty log is undefined.
  base::Json lastBody() { return base::Json::parse(peer_.requests().back().body); }

  fakes::FakePeer peer_{"127.0.0.75"};
};

TEST_F(PersonalAccountTest, SignUpVerifySignInAndTheAccountRecordAgainstTheServer) {
  fakes::FakePersonalSync server(peer_);
  PersonalSignupProfileRequest req;
  req.email = "t@s.kr";
  req.password = "pw-123456";
  req.name = "김교사";
  req.phone = "010";
  req.grade = 3;
  req.privacy_consent = true;
  const PersonalAuthResult signup = account().PersonalSignupWithProfile(req);
  // Comparing the whole dump also proves what is absent: no error, no token and no account keys.
  EXPECT_EQ(base::Json(signup).dump(), R"({"success":true,"needs_verification":true,"message":"인증 코드를 보냈습니다."})");
  // class_num and the school fields were left at their defaults and must not appear in the body.
  EXPECT_EQ(peer_.requests().back().body,
            R"({"email":"t@s.kr","password":"pw-123456","name":"김교사","phone":"010","grade":3,"privacy_consent":true})");
  // Sign-up passes an empty token, and that must not turn into an empty Bearer header.
  EXPECT_TRUE(peer_.requests().back().header("Authorization").empty());
  EXPECT_TRUE(profiles().GetPersonalSession().token.empty()) << "sign-up stores nothing";

  // The password is right, but the code has not been entered yet: the refusal has to carry the
  // flag that leads to the code step.
  const PersonalAuthResult unverified = account().PersonalLogin("t@s.kr", "pw-123456");
  EXPECT_FALSE(unverified.success);
  EXPECT_TRUE(unverified.needs_verification);
  EXPECT_EQ(unverified.error, "이메일 인증이 필요합니다.");

  // A wrong code first, so that the success after it shows that one failed try does not block the
  // account.
  EXPECT_EQ(account().PersonalVerifyEmail("t@s.kr", "000000").error, "인증 코드가 올바르지 않습니다.");
  const PersonalAuthResult verified = account().PersonalVerifyEmail("t@s.kr", fakes::FakePersonalSync::kCode);
  ASSERT_TRUE(verified.success) << verified.error;
  EXPECT_EQ(lastBody().dump(), R"({"code":"123456","email":"t@s.kr"})");
  EXPECT_EQ(profiles().GetPersonalSession().token, verified.token);
  EXPECT_FALSE(proc().owner.ownerAliases().empty()) << "the verified account claims the store";

  EXPECT_EQ(account().PersonalLogin("t@s.kr", "wrong").error, "이메일 또는 비밀번호가 올바르지 않습니다.");
  const PersonalAuthResult login = account().PersonalLogin("t@s.kr", "pw-123456");
  ASSERT_TRUE(login.success);
  EXPECT_EQ(login.account.name, "김교사");
  // The login's token is now the kept one, whichever token the verification had stored before.
  EXPECT_EQ(profiles().GetPersonalSession().token, login.token);

  const PersonalMe me = account().PersonalFetchMe();
  ASSERT_TRUE(me.success) << me.error;
  // Grade 3 was sent at sign-up, while class_num 2 was not: it can only come from the server's
  // record.
  EXPECT_EQ(base::Json(me).dump(), R"({"success":true,"email":"t@s.kr","name":"김교사","grade":3,"class_num":2})");
  EXPECT_EQ(peer_.requests().back().header("Authorization"), "Bearer " + login.token);

  account().PersonalLogout();
  // The error shows that logout emptied the token, since PersonalFetchMe gives this text only
  // without one.
  EXPECT_EQ(account().PersonalFetchMe().error, kNoPersonalAccount);
}

TEST_F(PersonalAccountTest, ASignInKeepsItsOwnRecordsAndRemovesAnotherAccounts) {
  fakes::FakePersonalSync server(peer_);
  const auto students = [this] {
    return store().with([](core::Connection& c) {
      auto stmt = c.prepare("SELECT COUNT(*) FROM local_students");
      stmt.step();
      return stmt.integer(0);
    });
  };
  const auto addStudent = [this](const char* id) {
    store().with([id](core::Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES (?, 1, 'n', 1, 1)", id);
    });
  };
  for (const char* email : {"t@s.kr", "other@s.kr"}) {
    ASSERT_TRUE(account().PersonalSignup(email, "pw-123456", "n").success);
    ASSERT_TRUE(account().PersonalVerifyEmail(email, fakes::FakePersonalSync::kCode).success);
  }
  addStudent("of-other");
  ASSERT_TRUE(account().PersonalLogin("other@s.kr", "pw-123456").success);
  EXPECT_EQ(students(), 1) << "the same account keeps its records";

  // The switch of account empties the store: one student before this login, none after it.
  ASSERT_TRUE(account().PersonalLogin("t@s.kr", "pw-123456").success);
  EXPECT_EQ(students(), 0) << "another account's records are gone before its sign-in is kept";
  addStudent("of-t");

  // The local sign-in of the profile's account claims the store the same way.
  PersonalProfile p;
  p.login_id = "t@s.kr";
  p.name = "n";
  p.password = "pw-123456";
  profiles().SavePersonalProfile(p);
  EXPECT_TRUE(profiles().VerifyPersonalLocalLogin("t@s.kr", "pw-123456"));
  EXPECT_EQ(students(), 1);
}

// A store written before owners were recorded belongs to the profile kept beside it: that
// account keeps it, another account's sign-in finds it empty.
TEST_F(PersonalAccountTest, AStoreWithoutOwnerBelongsToTheStoredProfilesAccount) {
  fakes::FakePersonalSync server(peer_);
  for (const char* email : {"t@s.kr", "other@s.kr"}) {
    ASSERT_TRUE(account().PersonalSignup(email, "pw-123456", "n").success);
    ASSERT_TRUE(account().PersonalVerifyEmail(email, fakes::FakePersonalSync::kCode).success);
  }
  struct Case {
    const char* what;
    // Empty means that no profile is saved for the case.
    const char* stored_login_id;
    const char* signs_in;
    int64_t students_after;
  };
  const Case cases[] = {
      {"the profile's own account", "T@s.kr ", "t@s.kr", 2},
      {"another account", "t@s.kr", "other@s.kr", 0},
      {"no profile on the PC", "", "other@s.kr", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings must go: the owner recorded by the sign-in before would otherwise decide the
    // case, and an old profile would spoil the one that expects none.
    store().with([](core::Connection& conn) {
      conn.exec("DELETE FROM app_settings WHERE key IN ('local_data_owner', 'personal_profile')");
    });
    // Added after the owner is removed and before the sign-in, so these rows stand for records
    // from before owners were kept.
    core::test_support::addStudents(store(), 2, "old_");
    if (*c.stored_login_id) {
      PersonalProfile p;
      p.login_id = c.stored_login_id;
      p.name = "n";
      profiles().SavePersonalProfile(p);
    }
    ASSERT_TRUE(account().PersonalLogin(c.signs_in, "pw-123456").success);
    EXPECT_EQ(core::test_support::countRows(store(), "local_students"), c.students_after);
    // The next case counts every row in the table and expects only its own two.
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM local_students"); });
  }
}

TEST_F(PersonalAccountTest, RefusalsTakeTheServersTextOrTheDefault) {
  struct Case {
    const char* name;
    // Held as a function because each call is made three times, each time after a new reply has
    // been routed.
    std::function<std::string()> call;
    const char* path;
    const char* fallback;
  };
  const Case cases[] = {
      {"signup", [&] { return account().PersonalSignup("a@b.kr", "p", "n").error; }, "/api/personal/signup",
       kPersonalSignupFailed},
      {"resend", [&] { return account().PersonalResendCode("a@b.kr").error; }, "/api/personal/resend-code",
       kResendFailed},
      {"forgot", [&] { return account().PersonalForgotPassword("a@b.kr").error; }, "/api/personal/forgot-password",
       kForgotFailed},
      {"reset", [&] { return account().PersonalResetPassword("a@b.kr", "1", "n").error; },
       "/api/personal/reset-password", kResetFailed},
      {"verify", [&] { return account().PersonalVerifyEmail("a@b.kr", "1").error; }, "/api/personal/verify",
       kVerifyFailed},
      {"login", [&] { return account().PersonalLogin("a@b.kr", "p").error; }, "/api/personal/login",
       kPersonalLoginFailed},
  };
  // Three refusals per call: one with a text, which must be shown as it is, then a body that is no
  // JSON and an empty error text, which must both give the call's own fallback.
  for (const Case& c : cases) {
    peer_.route("POST", c.path, reply(400, R"({"error":"서버의 말"})"));
    EXPECT_EQ(c.call(), "서버의 말") << c.name;
    peer_.route("POST", c.path, reply(502, "<html>bad gateway</html>"));
    EXPECT_EQ(c.call(), c.fallback) << c.name;
    peer_.route("POST", c.path, reply(500, R"({"error":""})"));
    EXPECT_EQ(c.call(), c.fallback) << c.name;
  }
  // With an empty fallback as well, parseErrorBody still has a general text to give.
  EXPECT_EQ(parseErrorBody("nope", ""), kRequestFailedFallback);

  // needs_verification counts only as a JSON yes.
  peer_.route("POST", "/api/personal/login", reply(403, R"({"error":"인증 필요","needs_verification":"true"})"));
  EXPECT_FALSE(account().PersonalLogin("a@b.kr", "p").needs_verification);
}

TEST_F(PersonalAccountTest, SuccessfulRepliesWithoutATokenOrReadableBodyStoreNothing) {
  peer_.route("POST", "/api/personal/login", reply(200, R"({"email":"a@b.kr"})"));
  // The reply's e-mail is missing from the dump: without a token nothing of the account is passed
  // on.
  EXPECT_EQ(base::Json(account().PersonalLogin("a@b.kr", "p")).dump(), R"({"success":false,"error":"토큰을 받지 못했습니다."})");
  peer_.route("POST", "/api/personal/verify", reply(200, "<html>"));
  EXPECT_EQ(account().PersonalVerifyEmail("a@b.kr", "1").error, kPersonalReplyUnreadable);
  // Both replies had status 200, yet no session was saved and no owner recorded, because
  // storeSignIn returns before the claim.
  EXPECT_TRUE(profiles().GetPersonalSession().email.empty());
  EXPECT_TRUE(proc().owner.ownerAliases().empty());

  peer_.route("POST", "/api/personal/resend-code", reply(200, R"({"message":"무시"})"));
  EXPECT_EQ(account().PersonalResendCode("a@b.kr").message, kResendDone);
  // A message that is a number reads as empty text, and the call still succeeds.
  peer_.route("POST", "/api/personal/forgot-password", reply(200, R"({"message":7})"));
  const PersonalSimpleResult forgot = account().PersonalForgotPassword("a@b.kr");
  EXPECT_TRUE(forgot.success);
  EXPECT_TRUE(forgot.message.empty());
  EXPECT_EQ(lastBody().dump(), R"({"email":"a@b.kr"})");
  peer_.route("POST", "/api/personal/reset-password", reply(200, R"({"message":"변경됨"})"));
  EXPECT_EQ(account().PersonalResetPassword("a@b.kr", "123456", "new-pw").message, "변경됨");
  EXPECT_EQ(lastBody().dump(), R"({"code":"123456","email":"a@b.kr","new_password":"new-pw"})");
}

TEST_F(PersonalAccountTest, AnExpiredTokenEndsTheSessionAndTheRecordRefreshesTheName) {
  // The session is put in directly, so no sign-in route is needed for the queries below.
  profiles().SavePersonalSession({"tok", "old@b.kr", "옛 이름"});
  peer_.route("GET", "/api/personal/me", reply(200, R"({"email":"new@b.kr","name":"새 이름","school_name":"한빛초"})"));
  EXPECT_EQ(account().PersonalFetchMe().account.school_name, "한빛초");
  // The token stays while e-mail and name follow the record.
  EXPECT_EQ(base::Json(profiles().GetPersonalSession()).dump(), R"({"token":"tok","email":"new@b.kr","name":"새 이름"})");

  // This error and the unreadable record after it must leave the token in place. The 401 step
  // relies on that: without a token it would give kNoPersonalAccount and not
  // kPersonalSessionExpired.
  peer_.route("GET", "/api/personal/me", reply(500, "oops"));
  EXPECT_EQ(account().PersonalFetchMe().error, kFetchMeFailed);
  peer_.route("GET", "/api/personal/me", reply(200, "[]"));
  EXPECT_EQ(account().PersonalFetchMe().error, kPersonalReplyUnreadable);

  peer_.route("GET", "/api/personal/me", reply(401, R"({"error":"expired"})"));
  EXPECT_EQ(account().PersonalFetchMe().error, kPersonalSessionExpired);
  // The log is emptied so that a count of zero proves the last query sent nothing.
  peer_.clearLog();
  EXPECT_EQ(account().PersonalFetchMe().error, kNoPersonalAccount);
  EXPECT_EQ(peer_.requests().size(), 0u);
}

TEST_F(PersonalAccountTest, AnUnreachableServerGivesATextThePageRecognisesAsOffline) {
  // The address stays configured but nothing answers there any more.
  peer_.stop();
  const std::string signup = account().PersonalSignup("a@b.kr", "p", "n").error;
  // rfind with position 0 can match only at the start, so this asks whether the error begins with
  // the prefix.
  EXPECT_EQ(signup.rfind(kSyncUnreachablePrefix, 0), 0u) << signup;
  // Verification and the simple calls add no Korean prefix, so for them "connect" has to come from
  // the client's text.
  for (const std::string& error :
       {signup, account().PersonalLogin("a@b.kr", "p").error, account().PersonalVerifyEmail("a@b.kr", "1").error,
        account().PersonalResendCode("a@b.kr").error, account().PersonalForgotPassword("a@b.kr").error,
        account().PersonalResetPassword("a@b.kr", "1", "2").error}) {
    EXPECT_NE(error.find("connect"), std::string::npos) << error;
  }
  // A token is needed to get past the check at the top of PersonalFetchMe and reach the network.
  profiles().SavePersonalSession({"tok", "", ""});
  EXPECT_NE(account().PersonalFetchMe().error.find("connect"), std::string::npos);
  EXPECT_EQ(profiles().GetPersonalSession().token, "tok") << "a failed query keeps the sign-in";
}

// Whatever kept the answer away (nothing listening, a name that does not resolve, a server that
// stays silent or resets), the sign-in says it got no answer; a refusal keeps the server's text.
TEST_F(PersonalAccountTest, EveryFailureWithoutAnAnswerLeadsTheScreenToTheLocalCheck) {
  SessionOptions options = test_support::fastOptions();
  // Far below the 3000 ms delay of the silent peer, so the limit ends the call long before the
  // answer.
  options.personal.exchange = std::chrono::milliseconds(400);
  test_support::SessionProcess quick(storePath().parent_path() / "quick.db", true, options);
  fakes::FakePeer silent("127.0.1.20");
  // The delayed reply holds a token on purpose: if the client waited for it, the login would
  // succeed and the test would fail.
  fakes::FakeReply never = reply(200, R"({"token":"t"})");
  never.delay = std::chrono::milliseconds(3000);
  silent.route("POST", "/api/personal/login", never);
  ResettingListener resetting;
  fakes::FakePeer refusing("127.0.1.22");
  refusing.route("POST", "/api/personal/login", reply(401, R"({"error":"비밀번호가 틀렸습니다"})"));

  struct Case {
    const char* what;
    std::string url;
    bool no_answer;
  };
  // The first four give no answer in different ways; names under .invalid are reserved and do not
  // resolve. The last one does answer, and its 401 must not be taken for a lost connection, or a
  // wrong password would lead to the local check.
  const Case cases[] = {
      {"nothing listens", "http://127.0.1.23:1", true},
      {"the name does not resolve", "http://kestrowan-sync.invalid:5300", true},
      {"the server stays silent", silent.baseUrl(), true},
      {"the connection is reset", resetting.baseUrl(), true},
      {"the server refuses the password", refusing.baseUrl(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The process is already running when the address changes, so the address has to be looked up
    // at each call.
    pointAt(c.url);
    const PersonalAuthResult result = quick.services.personal_account.PersonalLogin("a@b.kr", "pw-123456");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(leadsToLocalCheck(result.error), c.no_answer) << result.error;
    if (c.no_answer) {
      EXPECT_EQ(result.error.rfind(kSyncUnreachablePrefix, 0), 0u) << result.error;
      EXPECT_GT(result.error.size(), std::string(kSyncUnreachablePrefix).size()) << "the cause follows";
    } else {
      EXPECT_EQ(result.error, "비밀번호가 틀렸습니다");
    }
  }
}

// bcrypt reads 72 bytes; the account server takes longer passwords, and so must this PC: the
// sign-up, the sign-in and, after a restart with the server gone, the local check all hold, and a
// password that differs only past byte 72 is still wrong.
TEST_F(PersonalAccountTest, PasswordsLongerThanBcryptReadsWorkOnlineAndOffline) {
  // "가" takes 3 bytes in UTF-8: 24 of them fill exactly 72 bytes, and the "a" is byte 73, the
  // first one bcrypt would not see.
  std::string hangul24_and_one;
  for (int i = 0; i < 24; ++i) hangul24_and_one += "가";
  hangul24_and_one += "a";
  const std::string long200 = std::string(199, 'p') + "!";
  int n = 0;
  for (const std::string& password : {hangul24_and_one, long200}) {
    SCOPED_TRACE(password.size());
    ASSERT_GT(password.size(), 72u);
    // A new account for each password, so the second round does not meet the first one's sign-up.
    const std::string email = "long" + std::to_string(++n) + "@s.kr";
    // Same length and same first 72 bytes, only the last byte differs. If the local check cut the
    // password at 72 bytes, it would accept this one.
    const std::string past_72 = password.substr(0, password.size() - 1) + "?";
    // The other way a cut would show: the bare first 72 bytes must not open the account either.
    const std::string first_72 = password.substr(0, 72);
    restart();
    // The round before left the address on a port where nothing listens, so it is set back here.
    pointAt(peer_.baseUrl());
    {
      // The fake server lives only in this block; the checks after it work from what the PC has
      // stored.
      fakes::FakePersonalSync server(peer_);
      ASSERT_TRUE(account().PersonalSignup(email, password, "김교사").success);
      EXPECT_EQ(lastBody()["password"], password) << "sent whole";
      ASSERT_TRUE(account().PersonalVerifyEmail(email, fakes::FakePersonalSync::kCode).success);
      ASSERT_TRUE(account().PersonalLogin(email, password).success);
      // What the screen does after an online sign-in.
      PersonalProfile profile;
      profile.login_id = email;
      profile.name = "김교사";
      profile.password = password;
      profiles().SavePersonalProfile(profile);
    }
    restart();
    // From here on the login can only fail for want of an answer, which is what leads to the local
    // password.
    pointAt("http://127.0.1.23:1");
    EXPECT_TRUE(leadsToLocalCheck(account().PersonalLogin(email, password).error));
    EXPECT_TRUE(profiles().VerifyPersonalLocalLogin(email, password));
    EXPECT_FALSE(profiles().VerifyPersonalLocalLogin(email, past_72));
    EXPECT_FALSE(profiles().VerifyPersonalLocalLogin(email, first_72));
    EXPECT_FALSE(profiles().VerifyPersonalLocalLogin(email, password + "x"));

    // Three bytes in front make it 76 and 203 bytes long, so the changed password is again beyond
    // the 72-byte limit.
    const std::string next = "새" + password;
    profiles().ChangePersonalLocalPassword(password, next);
    // The new password must hold after a restart, which shows that the change was stored and not
    // just kept in memory.
    restart();
    EXPECT_TRUE(profiles().VerifyPersonalLocalLogin(email, next));
    EXPECT_FALSE(profiles().VerifyPersonalLocalLogin(email, password));
  }
}

TEST_F(PersonalAccountTest, ASilentServerIsCutOffByTheExchangeLimit) {
  SessionOptions options = test_support::fastOptions();
  options.personal.exchange = std::chrono::milliseconds(300);
  // Both limits, 300 and 400 ms, lie well under the 2000 ms delay, so the call ends without an
  // answer.
  options.personal.signup = std::chrono::milliseconds(400);
  test_support::SessionProcess quick(storePath().parent_path() / "quick.db", true, options);
  // An empty object with status 200 would count as an accepted sign-up, so waiting for it would
  // leave the error empty and fail the checks.
  fakes::FakeReply slow = reply(200, "{}");
  slow.delay = std::chrono::milliseconds(2000);
  peer_.route("POST", "/api/personal/signup", slow);
  const std::string error = quick.services.personal_account.PersonalSignup("a@b.kr", "p", "n").error;
  EXPECT_EQ(error.rfind(kSyncUnreachablePrefix, 0), 0u) << error;
  // The cause after the prefix has to name the deadline, which tells a time-out from a refused
  // connection.
  EXPECT_NE(error.find("deadline"), std::string::npos) << error;
}

}  // namespace
}  // namespace kestrowan::session
