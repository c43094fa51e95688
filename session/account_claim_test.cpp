#include "session/account_claim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "core/schema.h"
#include "core/store_restore.h"
#include "session/remembered_password.h"
#include "session/session_test_support.h"
#include "tests/fakes/fake_personal_sync.h"
#include "tests/fakes/flag.h"

namespace kestrowan::session {
namespace {

using test_support::reply;

constexpr char kPassword[] = "교사비밀번호1";

std::string loginReply(const std::string& user_id, const std::string& name) {
  return R"({"token":"token-)" + user_id + R"(","user":{"id":")" + user_id + R"(","name":")" + name +
         R"(","role":"derezor","school":{"name":"한빛초등학교","code":"S123"}}})";
}

// Rows per table of the records a page can read (the sign-in cache and the activity log are the
// program's own bookkeeping and change with every sign-in).
using Counts = std::map<std::string, int64_t>;

class AccountClaimTest : public test_support::SessionTest {
 protected:
  AccountClaimTest() {
    server_.route("POST", "/api/auth/login", [](const fakes::RecordedRequest& req) {
      const auto body = base::Json::parse(req.body);
      const std::string phone = base::jsonString(body, "phone");
      if (phone == "010-1111-1111") return reply(200, loginReply("u-a", "김가온"));
      if (phone == "010-2222-2222") return reply(200, loginReply("u-b", "이나래"));
      return reply(401, R"({"error":"아이디 또는 비밀번호가 틀렸습니다"})");
    });
  }

  void pointAtServer(bool up) {
    proc().services.school.SetAPIBase(up ? server_.baseUrl() : "http://127.0.0.1:1");
  }
  // A start of the program as it is made: the restore runs before the store is opened.
  void restartWithRestore() {
    restart(false);
    core::restoreAtStart(proc().paths);
    restart();
  }
  void freshMachine() {
    restart(false);
    std::error_code ec;
    std::filesystem::remove_all(storePath().parent_path(), ec);
    std::filesystem::remove_all(*proc().paths.backup_dir, ec);
    std::filesystem::create_directories(storePath().parent_path());
    std::filesystem::create_directories(*proc().paths.backup_dir);
    restart();
  }
  Counts records() {
    Counts counts;
    for (const auto table : core::kSchemaTables) {
      if (table == "local_users" || table == "local_activity_log") continue;
      counts[std::string(table)] = core::test_support::countRows(store(), std::string(table));
    }
    return counts;
  }
  static bool allEmpty(const Counts& counts) {
    for (const auto& [table, rows] : counts) {
      if (rows != 0) return false;
    }
    return true;
  }
  bool schoolSignIn(const std::string& phone) {
    const LoginResult result = proc().services.login.Login(phone, kPassword);
    EXPECT_TRUE(result.success) << result.error;
    return result.success;
  }

  fakes::FakePeer server_;
};

enum class FirstDay { kSchoolTeacher, kPersonalAccount };
enum class Between { kRestart, kNothing, kPersonalProfileReset };

// One teacher works a day, the roster is copied, the teacher signs out (the wipe); then someone
// signs in. The same account gets every record back, wherever the sign-in is decided; any other
// account finds nothing, and its sign-in leaves nothing of the earlier account to restore for it.
TEST_F(AccountClaimTest, WhoGetsTheRecordsBackAfterAWipe) {
  struct Case {
    const char* what;
    FirstDay first_day;
    bool sign_out;
    Between between;
    std::function<void()> sign_in;
    bool same_account;
  };
  const auto online = [this](const char* phone) {
    return [this, phone] {
      pointAtServer(true);
      schoolSignIn(phone);
    };
  };
  const auto offline = [this](const char* phone) {
    return [this, phone] {
      pointAtServer(false);
      const LoginResult result = proc().services.login.Login(phone, kPassword);
      EXPECT_TRUE(result.success && result.is_offline) << result.error;
    };
  };
  const auto personal = [this](const char* login_id) {
    return [this, login_id] { proc().services.accounts.claimPersonalAccount(login_id); };
  };
  const Case cases[] = {
      {"same school teacher online", FirstDay::kSchoolTeacher, true, Between::kRestart, online("010-1111-1111"), true},
      {"same school teacher offline from the restored cache", FirstDay::kSchoolTeacher, true, Between::kRestart,
       offline("010-1111-1111"), true},
      {"same school teacher again without a restart", FirstDay::kSchoolTeacher, true, Between::kNothing,
       online("010-1111-1111"), true},
      {"other school teacher online", FirstDay::kSchoolTeacher, true, Between::kRestart, online("010-2222-2222"), false},
      {"other school teacher without a restart", FirstDay::kSchoolTeacher, true, Between::kNothing,
       online("010-2222-2222"), false},
      {"other school teacher, first teacher never signed out", FirstDay::kSchoolTeacher, false, Between::kNothing,
       online("010-2222-2222"), false},
      {"same personal account", FirstDay::kPersonalAccount, true, Between::kRestart, personal("  Teacher@School.KR "),
       true},
      {"other personal account", FirstDay::kPersonalAccount, true, Between::kRestart, personal("other@school.kr"), false},
      {"school teacher after a personal account", FirstDay::kPersonalAccount, true, Between::kRestart,
       online("010-1111-1111"), false},
      {"same personal account after its profile was reset", FirstDay::kPersonalAccount, false,
       Between::kPersonalProfileReset, personal("teacher@school.kr"), true},
      {"other personal account after the profile was reset", FirstDay::kPersonalAccount, false,
       Between::kPersonalProfileReset, personal("other@school.kr"), false},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshMachine();
    if (c.first_day == FirstDay::kSchoolTeacher) {
      pointAtServer(true);
      ASSERT_TRUE(schoolSignIn("010-1111-1111"));
    } else {
      proc().services.accounts.claimPersonalAccount("teacher@school.kr");
    }
    core::test_support::fillEveryTable(store());
    core::test_support::addStudents(store(), 3, "day1_");
    if (c.first_day == FirstDay::kSchoolTeacher) {
      // The offline sign-in cache of this teacher, as the first sign-in left it.
      ASSERT_EQ(core::test_support::countRows(store(), "local_users"), 2);
    }
    const Counts before = records();
    proc().backup.ReplicateToBackup();
    if (c.sign_out) proc().wipe.ClearAllLocalData();

    switch (c.between) {
      case Between::kRestart: restartWithRestore(); break;
      case Between::kNothing: break;
      case Between::kPersonalProfileReset:
        // The reset removes the profile and its session; the records stay.
        store().with([](core::Connection& conn) {
          conn.exec("DELETE FROM app_settings WHERE key IN ('personal_profile', 'personal_session')");
        });
        break;
    }
    c.sign_in();

    if (c.same_account) {
      EXPECT_EQ(records(), before);
    } else {
      EXPECT_TRUE(allEmpty(records()));
      // Nothing of the earlier account comes back for this one at the next start either.
      restartWithRestore();
      c.sign_in();
      EXPECT_TRUE(allEmpty(records()));
    }
  }
}

TEST_F(AccountClaimTest, AliasesNameNoIdentifierInClearAndJoinTheFormsOfOneAccount) {
  LoginResult result;
  result.user_id = "u-a";
  result.school_name = "한빛초등학교";
  const auto by_phone = schoolAccountAliases(result, " 010-1111-1111 ");
  const auto by_digits = schoolAccountAliases(LoginResult{}, "01011111111");
  const auto by_mail = schoolAccountAliases(result, "Kim@School.kr");
  ASSERT_EQ(by_phone.size(), 2u);
  EXPECT_EQ(by_phone[1], by_digits[0]);  // one phone number, typed two ways
  EXPECT_EQ(by_phone[0], by_mail[0]);    // one account, signed in by phone or by e-mail
  EXPECT_EQ(by_mail[1], schoolAccountAliases(LoginResult{}, "kim@school.kr")[0]);
  EXPECT_NE(personalAccountAliases("kim@school.kr")[0], by_mail[1]);  // a personal account is another account
  EXPECT_TRUE(personalAccountAliases("  ").empty());
  for (const auto& alias : by_mail) {
    EXPECT_EQ(alias.size(), 64u);
    EXPECT_EQ(alias.find("kim"), std::string::npos);
  }
}

// The lock screen re-checks the password through a sign-in: a roster the teacher emptied on
// purpose must not come back from the copy then.
TEST_F(AccountClaimTest, AnEmptiedRosterStaysEmptyAtTheNextSignIn) {
  pointAtServer(true);
  ASSERT_TRUE(schoolSignIn("010-1111-1111"));
  core::test_support::addStudents(store(), 3);
  proc().backup.ReplicateToBackup();
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students"); });
  ASSERT_TRUE(schoolSignIn("010-1111-1111"));
  EXPECT_EQ(core::test_support::countRows(store(), "local_students"), 0);
}

// A replay under way holds the earlier account's requests in memory: the next account's sign-in
// waits for it, so none of them leaves with the next account's token.
TEST_F(AccountClaimTest, ReplayUnderWayNeverSendsTheEarlierAccountsRequestsWithTheNextToken) {
  // Set once the sign-in waits for the replay, or once a sign-in that does not wait has finished.
  auto waits_or_done = std::make_shared<kestrowan::testing::Flag>();
  adjustOptions([waits_or_done](SessionOptions& o) { o.queue.replay_awaited = [waits_or_done] { waits_or_done->set(); }; });
  restart();
  pointAtServer(true);
  ASSERT_TRUE(schoolSignIn("010-1111-1111"));
  for (const char* name : {"가", "나"}) {
    proc().services.queue.QueueOfflineAction("POST", "/api/core/users/add-student", std::string(R"({"name":")") + name + "\"}");
  }
  proc().services.tasks.waitIdle();

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_arrived;
  std::atomic<int> calls{0};
  server_.route("POST", "/api/core/users/add-student", [&](const fakes::RecordedRequest&) {
    if (calls++ == 0) {
      first_arrived.set_value();
      released.wait_for(std::chrono::seconds(60));
    }
    return reply(201, "{}");
  });
  std::thread replay([&] { proc().services.queue.SyncOfflineData(); });
  first_arrived.get_future().wait();
  std::thread other([&] {
    schoolSignIn("010-2222-2222");
    waits_or_done->set();
  });
  ASSERT_TRUE(waits_or_done->wait());
  release.set_value();
  replay.join();
  other.join();

  std::vector<std::string> tokens;
  for (const auto& request : server_.requests()) {
    if (request.path == "/api/core/users/add-student") tokens.push_back(request.header("Authorization"));
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"Bearer token-u-a", "Bearer token-u-a"}));
  EXPECT_EQ(proc().state.authToken(), "token-u-b");
  EXPECT_EQ(proc().services.queue.GetQueueLength(), 0);
}

// A personal teacher moving to a school server signs in there while still in personal mode: the
// records go along to the school account, which keeps them after the switch; another school
// account still finds nothing.
TEST_F(AccountClaimTest, ASchoolSignInFromPersonalModeTakesThePersonalTeachersRecordsAlong) {
  struct Case {
    const char* what;
    const char* personal_profile_login;
    const char* school_phone_in_school_mode;
    bool taken_along;
    bool kept;
  };
  const Case cases[] = {
      {"same school account after the switch", "teacher@school.kr", "010-1111-1111", true, true},
      {"another school account after the switch", "teacher@school.kr", "010-2222-2222", true, false},
      {"the profile is not the store's owner", "other@school.kr", "010-1111-1111", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshMachine();
    proc().mode.SetAppMode(core::kModePersonal);
    proc().services.accounts.claimPersonalAccount("teacher@school.kr");
    PersonalProfile profile;
    profile.login_id = c.personal_profile_login;
    profile.name = "김가온";
    proc().services.personal_profile.SavePersonalProfile(profile);
    core::test_support::addStudents(store(), 3, "mine_");
    const Counts before = records();

    pointAtServer(true);
    ASSERT_TRUE(schoolSignIn("010-1111-1111"));
    EXPECT_EQ(records().at("local_students"), c.taken_along ? 3 : 0);
    proc().mode.SetAppMode(core::kModeSchool);
    pointAtServer(true);
    ASSERT_TRUE(schoolSignIn(c.school_phone_in_school_mode));
    if (c.kept) {
      EXPECT_EQ(records(), before);
    } else {
      EXPECT_EQ(records().at("local_students"), 0);
    }
  }
}

// The personal screens of one PC against a fake sync server, as the page drives them; the web
// view's automatic-sign-in flag is kept by the test, as local storage would.
class PersonalPcTest : public AccountClaimTest {
 protected:
  PersonalPcTest() { setenv("PERSONAL_SYNC_SERVER_URL", sync_peer_.baseUrl().c_str(), 1); }
  ~PersonalPcTest() override { unsetenv("PERSONAL_SYNC_SERVER_URL"); }

  PersonalAccount& account() { return proc().services.personal_account; }
  PersonalProfileStore& profiles() { return proc().services.personal_profile; }
  RememberedPassword remembered() { return RememberedPassword(proc().settings, proc().secure); }

  void keep(const PersonalAuthResult& reply, const std::string& email, const std::string& password) {
    ASSERT_TRUE(reply.success) << reply.error;
    PersonalProfile profile;
    profile.login_id = profile.email = email;
    profile.name = reply.account.name;
    profile.password = password;
    profiles().SavePersonalProfile(profile);
    profiles().SavePersonalSession({reply.token, reply.account.email, reply.account.name});
  }
  void signUp(const std::string& email, const std::string& password) {
    ASSERT_TRUE(account().PersonalSignup(email, password, "교사").success);
    keep(account().PersonalVerifyEmail(email, fakes::FakePersonalSync::kCode), email, password);
  }
  void signIn(const std::string& email, const std::string& password, bool automatic) {
    const PersonalAuthResult reply = account().PersonalLogin(email, password);
    ASSERT_TRUE(reply.success) << reply.error;
    auto_sign_in_ = automatic;
    remembered().SaveRememberedPassword("personal", automatic ? password : "");
    keep(reply, email, password);
  }
  // The root's reset and sign-out.
  void resetAccount() {
    profiles().ClearPersonalProfile();
    for (const char* mode : {"school", "personal"}) remembered().SaveRememberedPassword(mode, "");
    auto_sign_in_ = false;
  }
  void signOut() {
    proc().wipe.ClearAllLocalData();
    account().PersonalLogout();
    for (const char* mode : {"school", "personal"}) remembered().SaveRememberedPassword(mode, "");
    auto_sign_in_ = false;
  }
  // The next start: the restore, then the sign-in screen, which signs in by itself when asked to.
  void startAgain() {
    restartWithRestore();
    sync_peer_.clearLog();
    const PersonalProfile stored = profiles().GetPersonalProfile();
    const std::string email = stored.email.empty() ? stored.login_id : stored.email;
    const std::string password = remembered().GetRememberedPassword("personal");
    if (auto_sign_in_ && !email.empty() && !password.empty()) signIn(email, password, true);
  }
  // Whether any request since the start names the account or carries its token.
  bool sentAnythingOf(const std::string& email, const std::string& token) {
    for (const auto& request : sync_peer_.requests()) {
      if (request.body.find(email) != std::string::npos || request.target.find(email) != std::string::npos) return true;
      if (!token.empty() && request.header("Authorization").find(token) != std::string::npos) return true;
    }
    return false;
  }

  fakes::FakePeer sync_peer_{"127.0.1.30"};
  fakes::FakePersonalSync sync_{sync_peer_};
  bool auto_sign_in_ = false;
};

// Teacher A works on this PC with automatic sign-in, and the roster is copied; then another
// teacher takes the PC, or A signs out. Whatever the next start brings back is never A's sign-in
// for anyone, and A's records only ever for A.
TEST_F(PersonalPcTest, NoEarlierTeachersSignInOrRecordsComeBackForAnother) {
  constexpr char kPasswordA[] = "a-password-1";
  constexpr char kPasswordB[] = "b-password-2";
  enum class Then { kResetAndBSignsUp, kBSignsUp, kASignsOut, kASignsOutAndBSignsIn };
  struct Case {
    const char* what;
    Then then;
    bool b_after_start;  // B's profile and sign-in after the start, else none at all
    int students_after_start;
  };
  const Case cases[] = {
      {"account reset, B signs up", Then::kResetAndBSignsUp, true, 0},
      {"B signs up without a reset", Then::kBSignsUp, true, 0},
      {"A signs out", Then::kASignsOut, false, 3},
      {"A signs out, B signs in", Then::kASignsOutAndBSignsIn, true, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = "teacher.a" + std::to_string(row) + "@school.kr";
    const std::string b = "teacher.b" + std::to_string(row++) + "@school.kr";
    if (c.then == Then::kASignsOutAndBSignsIn) {  // B's account, made on the web
      ASSERT_TRUE(account().PersonalSignup(b, kPasswordB, "이교사").success);
      ASSERT_TRUE(account().PersonalVerifyEmail(b, fakes::FakePersonalSync::kCode).success);
    }
    freshMachine();
    proc().mode.SetAppMode(core::kModePersonal);
    signUp(a, kPasswordA);
    signIn(a, kPasswordA, /*automatic=*/true);
    const std::string token_a = profiles().GetPersonalSession().token;
    core::test_support::addStudents(store(), 3, "a_");
    proc().backup.ReplicateToBackup();

    switch (c.then) {
      case Then::kResetAndBSignsUp:
        resetAccount();
        signUp(b, kPasswordB);
        break;
      case Then::kBSignsUp: signUp(b, kPasswordB); break;
      case Then::kASignsOut: signOut(); break;
      case Then::kASignsOutAndBSignsIn:
        signOut();
        signIn(b, kPasswordB, false);
        break;
    }
    startAgain();

    EXPECT_FALSE(sentAnythingOf(a, token_a));
    EXPECT_EQ(profiles().GetPersonalProfile().login_id, c.b_after_start ? b : "");
    const PersonalSession session = profiles().GetPersonalSession();
    EXPECT_EQ(session.email, c.b_after_start ? b : "");
    EXPECT_NE(session.token, token_a);
    for (const char* mode : {"school", "personal"}) EXPECT_NE(remembered().GetRememberedPassword(mode), kPasswordA) << mode;
    EXPECT_FALSE(profiles().VerifyPersonalLocalLogin(a, kPasswordA));
    EXPECT_EQ(profiles().VerifyPersonalLocalLogin(b, kPasswordB), c.b_after_start);
    EXPECT_EQ(core::test_support::countRows(store(), "local_students"), c.students_after_start);

    // A's records stay A's: back for A at the next sign-in, for nobody else.
    if (c.students_after_start > 0) {
      signIn(a, kPasswordA, false);
      EXPECT_EQ(core::test_support::countRows(store(), "local_students"), c.students_after_start);
    }
  }
}

// The ownership wipe removes the earlier account's remembered passwords; the school screen stores
// the remembered school password just before it signs in, so that one is the new teacher's.
TEST_F(AccountClaimTest, AnotherAccountsSignInRemovesTheEarlierRememberedPasswords) {
  pointAtServer(true);
  ASSERT_TRUE(schoolSignIn("010-1111-1111"));
  RememberedPassword remembered(proc().settings, proc().secure);
  remembered.SaveRememberedPassword("personal", "a-personal-pw");
  remembered.SaveRememberedPassword("school", "b-school-pw");  // B's screen, before B's sign-in
  ASSERT_TRUE(schoolSignIn("010-2222-2222"));
  EXPECT_EQ(remembered.GetRememberedPassword("personal"), "");
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "b-school-pw");

  remembered.SaveRememberedPassword("personal", "b-personal-pw");
  proc().services.accounts.claimPersonalAccount("other@school.kr");
  for (const char* mode : {"school", "personal"}) EXPECT_EQ(remembered.GetRememberedPassword(mode), "") << mode;
}

// Stores written before owners were recorded keep their records for whoever signs in first.
TEST_F(AccountClaimTest, StoreOfAnEarlierVersionIsTakenOverAsItIs) {
  core::test_support::addStudents(store(), 2, "old_");
  proc().services.accounts.claimPersonalAccount("teacher@school.kr");
  EXPECT_EQ(core::test_support::countRows(store(), "local_students"), 2);
  proc().services.accounts.claimPersonalAccount("teacher@school.kr");
  EXPECT_EQ(core::test_support::countRows(store(), "local_students"), 2);
  proc().services.accounts.claimPersonalAccount("other@school.kr");
  EXPECT_EQ(core::test_support::countRows(store(), "local_students"), 0);
}

}  // namespace
}  // namespace kestrowan::session
