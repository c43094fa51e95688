// A personal account's whole round against a fake sync server, with the real roster: sign-up,
// verification, sign-in, a pushed roster of three, a local wipe, the pull back, and the offline
// sign-in with the local password.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/roster_queue_adapter.h"
#include "core/activity_log.h"
#include "records/roster.h"
#include "session/personal_roster_sync.h"
#include "session/session_test_support.h"
#include "tests/fakes/fake_personal_sync.h"

namespace kestrowan::app {
namespace {

// Puts the real roster and sync objects on top of the session test's store and services, with a
// fake peer as the server.
class PersonalAccountFlowTest : public session::test_support::SessionTest {
 protected:
  // The members below are already built when this body runs, so the address has to be read from
  // the environment later than their construction.
  PersonalAccountFlowTest() { setenv("PERSONAL_SYNC_SERVER_URL", peer_.baseUrl().c_str(), 1); }
  ~PersonalAccountFlowTest() override { unsetenv("PERSONAL_SYNC_SERVER_URL"); }

  // What the sign-in screen does after the server let the account in.
  void keepSignIn(const session::PersonalAuthResult& result, const std::string& password) {
    // A failed assertion leaves only this helper: the profile is then not saved, and the calling
    // test goes on.
    ASSERT_TRUE(result.success) << result.error;
    session::PersonalProfile profile;
    profile.login_id = "t@s.kr";
    profile.name = result.account.name;
    profile.password = password;
    proc().services.personal_profile.SavePersonalProfile(profile);
  }

  // Declaration order matters: server_ is built on peer_, and roster_ takes activity_ and queue_,
  // so each must come after what it uses.
  fakes::FakePeer peer_{"127.0.0.77"};
  fakes::FakePersonalSync server_{peer_};
  core::ActivityLog activity_{proc().secure};
  RosterQueueAdapter queue_{proc().services.queue};
  records::Roster roster_{proc().secure, activity_, queue_};
  session::PersonalRosterSync sync_{proc().secure, proc().http, proc().endpoints, proc().services.personal_profile};
};

TEST_F(PersonalAccountFlowTest, SignUpPushWipePullAndSignInOffline) {
  session::PersonalAccount& account = proc().services.personal_account;
  ASSERT_TRUE(account.PersonalSignup("t@s.kr", "pw-123456", "김교사").success);
  keepSignIn(account.PersonalVerifyEmail("t@s.kr", fakes::FakePersonalSync::kCode), "pw-123456");
  keepSignIn(account.PersonalLogin("t@s.kr", "pw-123456"), "pw-123456");

  // The three students differ in their optional fields (a phone, a consent code, neither), so the
  // later comparison covers set and unset values.
  roster_.InsertLocalStudent(R"({"id":"s1","number":1,"name":"가나","grade":3,"class_num":2,"parent_phone":"010-1111-2222"})");
  roster_.InsertLocalStudent(R"({"id":"s2","number":2,"name":"다라","grade":3,"class_num":2,"parent_consent_code":"654321"})");
  roster_.InsertLocalStudent(R"({"id":"s3","number":3,"name":"마바","grade":3,"class_num":2})");
  // The two zeros do not narrow the list: the students are in grade 3, class 2, and all three come
  // back.
  const std::string before = roster_.GetLocalStudents(0, 0);
  ASSERT_EQ(base::Json::parse(before).size(), 3u);
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_EQ(server_.pushedCopies().size(), 1u);
  EXPECT_NE(server_.pushedCopies()[0].find("010-1111-2222"), std::string::npos);

  // Roster and credentials are both checked as gone, since leftovers would let the pull below pass
  // without restoring anything.
  proc().wipe.ClearAllLocalData();
  ASSERT_EQ(roster_.CountLocalStudents(), 0);
  EXPECT_FALSE(proc().services.personal_profile.HasPersonalCredentials());

  keepSignIn(account.PersonalLogin("t@s.kr", "pw-123456"), "pw-123456");
  const session::PersonalSimpleResult pulled = sync_.PullPersonalSync();
  ASSERT_TRUE(pulled.success) << pulled.error;
  EXPECT_EQ(pulled.message, session::kPullDone);
  // Compares the whole JSON text, so a lost field or a changed order fails too.
  EXPECT_EQ(roster_.GetLocalStudents(0, 0), before);

  // With the peer stopped, the server sign-in must fail with a connection error while the local
  // check still works from the saved profile.
  peer_.stop();
  EXPECT_NE(account.PersonalLogin("t@s.kr", "pw-123456").error.find("connect"), std::string::npos);
  // The leading space and the capitals are ignored for the login id; the password one digit longer
  // is refused.
  EXPECT_TRUE(proc().services.personal_profile.VerifyPersonalLocalLogin(" T@S.KR", "pw-123456"));
  EXPECT_FALSE(proc().services.personal_profile.VerifyPersonalLocalLogin("t@s.kr", "pw-1234567"));
  EXPECT_EQ(roster_.CountLocalStudents(), 3) << "the same account keeps its records";
}

TEST_F(PersonalAccountFlowTest, ARosterThatCannotBeReadIsNeverPushedAsAnEmptyOne) {
  session::PersonalAccount& account = proc().services.personal_account;
  ASSERT_TRUE(account.PersonalSignup("t@s.kr", "pw-123456", "김교사").success);
  ASSERT_TRUE(account.PersonalVerifyEmail("t@s.kr", fakes::FakePersonalSync::kCode).success);
  // Renaming the table makes the roster read fail while the store itself stays open.
  store().with([](core::Connection& c) { c.exec("ALTER TABLE local_students RENAME TO local_students_gone"); });
  EXPECT_EQ(sync_.PushPersonalSync().error, session::kRosterReadFailed);
  // The error alone would not prove it: nothing may have reached the server.
  EXPECT_TRUE(server_.pushedCopies().empty());
}

}  // namespace
}  // namespace kestrowan::app
