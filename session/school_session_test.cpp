/*
 * Checks the school session through the services of a test process, with a fake HTTP peer standing
 * in for the school server. The tests cover the base address and its event, the two reachability
 * checks, the background school-code lookup, the code built in personal mode and the cached school
 * name. Since SetToken does its lookup in the background, tests wait for the tasks to go idle
 * before they look at requests or state. One test builds its own session to choose its deadlines.
 */
#include "session/school_session.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_peer.h"
#include "session/password_hash.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using fakes::FakePeer;
using fakes::FakeReply;
using test_support::RecordingWindow;
using test_support::SessionTest;
using std::chrono::milliseconds;

class SchoolSessionTest : public SessionTest {
 protected:
  SchoolSession& school() { return proc().services.school; }

  // An empty argument leaves the setting stored earlier in place, which lets a test change the
  // session and keep the profile. The call also switches to personal mode.
  void savePersonal(const std::string& session_json, const std::string& profile_json) {
    const auto crypto = proc().secure.crypto();
    if (!session_json.empty()) {
      ASSERT_FALSE(proc().settings.setAppSetting("personal_session", crypto->Encrypt(session_json)));
    }
    if (!profile_json.empty()) {
      ASSERT_FALSE(proc().settings.setAppSetting("personal_profile", crypto->Encrypt(profile_json)));
    }
    proc().mode.SetAppMode("personal");
  }
};

TEST_F(SchoolSessionTest, SetAPIBaseDropsEveryTrailingSlashAndAnnouncesOnlyOnceTheWindowExists) {
  // No window is set yet, so this change is stored but its event is lost; only the two later calls
  // are counted below.
  school().SetAPIBase("http://10.0.0.5:5200//");
  EXPECT_EQ(school().GetAPIBase(), "http://10.0.0.5:5200");

  auto window = std::make_shared<RecordingWindow>();
  proc().state.setCtx(window);
  school().SetAPIBase("http://10.0.0.6:5200///");
  // An empty address is accepted and announced like any other.
  school().SetAPIBase("");
  EXPECT_EQ(school().GetAPIBase(), "");

  const auto events = window->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "api-base-changed");
  EXPECT_EQ(events[0].payload, "http://10.0.0.6:5200");
  EXPECT_EQ(events[1].payload, "");
}

TEST_F(SchoolSessionTest, HealthTestsReadStatusesTheirOwnWay) {
  struct Case {
    int status;
    milliseconds delay;
    bool check_connection;
    bool is_online;
  };
  // The fixture's health deadline is 400 ms for both tests; isOnline's own longer deadline is
  // shown with a server that answers between the two.
  const Case cases[] = {
      {200, milliseconds(0), true, true},   {204, milliseconds(0), false, true},
      {404, milliseconds(0), false, true},  {401, milliseconds(0), false, true},
      {503, milliseconds(0), false, false}, {500, milliseconds(0), false, false},
      {200, milliseconds(700), false, false},
  };
  FakePeer peer;
  school().SetAPIBase(peer.baseUrl());
  for (const Case& c : cases) {
    FakeReply reply;
    reply.status = c.status;
    reply.delay = c.delay;
    peer.route("GET", "/health", reply);
    // CheckConnection sends GET and isOnline sends HEAD, so the peer needs a route for each. A 404
    // separates them: it fails the first, which wants exactly 200, and passes the second, which
    // takes anything below 500.
    peer.route("HEAD", "/health", reply);
    EXPECT_EQ(school().CheckConnection(), c.check_connection) << c.status;
    EXPECT_EQ(school().isOnline(), c.is_online) << c.status;
  }
}

TEST(SchoolSessionTimeouts, IsOnlineWaitsLongerThanTheHealthCheck) {
  core::AppState state;
  core::ContextEventSink events(state);
  base::HttpClient http;
  core::SecureStore secure;
  core::AppSettings settings(secure);
  core::AppMode mode(state, settings, [] { return std::string(); });
  StoredPersonalAccount personal(settings, secure);
  OfflineLoginCache cache(secure);
  base::BackgroundTasks tasks;
  SchoolSessionTimeouts timeouts;
  timeouts.health = milliseconds(200);
  timeouts.online = milliseconds(1500);
  SchoolSession school(state, events, http, mode, personal, cache, tasks, timeouts);

  FakePeer peer;
  FakeReply slow;
  slow.status = 200;
  // The delay of 500 ms lies between the two deadlines, 200 ms and 1500 ms, so the same server is
  // down for one check and up for the other.
  slow.delay = milliseconds(500);
  peer.route("GET", "/health", slow);
  peer.route("HEAD", "/health", slow);
  school.SetAPIBase(peer.baseUrl());
  EXPECT_FALSE(school.CheckConnection());
  EXPECT_TRUE(school.isOnline());
}

TEST_F(SchoolSessionTest, UnreachableOrUnusableBaseCountsAsDown) {
  FakePeer peer;
  const std::string base = peer.baseUrl();
  // Stopping the peer leaves a well-formed address with nothing listening. The others are a host
  // with a blank in it, a scheme other than HTTP and an empty base.
  peer.stop();
  for (const std::string& bad : {base, std::string("http://10.0 .0.1:5200"), std::string("ftp://127.0.0.1:1"),
                                  std::string("")}) {
    school().SetAPIBase(bad);
    EXPECT_FALSE(school().CheckConnection()) << bad;
    EXPECT_FALSE(school().isOnline()) << bad;
  }
}

TEST_F(SchoolSessionTest, SetTokenLooksUpTheSchoolCodeOnlyWhenNeeded) {
  FakePeer peer;
  peer.route("GET", "/api/auth/me", test_support::reply(200, R"({"school":{"code":"S100","name":"x"}})"));
  school().SetAPIBase(peer.baseUrl());

  school().SetToken("");
  // Without this wait the zero below would prove nothing, as a request might still be on its way.
  proc().services.tasks.waitIdle();
  EXPECT_EQ(peer.count("GET", "/api/auth/me"), 0u);

  school().SetToken("tok-1");
  proc().services.tasks.waitIdle();
  ASSERT_EQ(peer.count("GET", "/api/auth/me"), 1u);
  EXPECT_EQ(peer.requests().back().header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(proc().state.schoolCode(), "S100");
  EXPECT_EQ(school().GetToken(), "tok-1");
  EXPECT_TRUE(school().IsLoggedIn());

  // A code is known: no second request.
  school().SetToken("tok-2");
  proc().services.tasks.waitIdle();
  EXPECT_EQ(peer.count("GET", "/api/auth/me"), 1u);

  school().Logout();
  EXPECT_FALSE(school().IsLoggedIn());
  // Logging out drops the token but not the code found by the lookup.
  EXPECT_EQ(school().GetSchoolCode(), "S100");
}

TEST_F(SchoolSessionTest, SchoolCodeLookupIgnoresOtherShapes) {
  FakePeer peer;
  school().SetAPIBase(peer.baseUrl());
  // None of these replies may store a code. That also keeps the loop honest, because a stored code
  // would stop the next SetToken from asking at all.
  for (const std::string body : {R"({"school":{"code":123}})", R"({"user":{"school":{"code":"X"}}})", R"([1,2])",
                                 R"(not json)"}) {
    peer.route("GET", "/api/auth/me", test_support::reply(200, body));
    school().SetToken("tok");
    proc().services.tasks.waitIdle();
    EXPECT_EQ(proc().state.schoolCode(), "") << body;
  }
  // The body is well formed this time, so only the 401 can be the reason that no code is stored.
  peer.route("GET", "/api/auth/me", test_support::reply(401, R"({"school":{"code":"S"}})"));
  school().SetToken("tok");
  proc().services.tasks.waitIdle();
  EXPECT_EQ(proc().state.schoolCode(), "");
}

TEST_F(SchoolSessionTest, PersonalSchoolCodeComesFromTheAccount) {
  // A distinct stored code makes it visible when the answer comes from the state and not from the
  // personal account.
  proc().state.setSchoolCode("SCHOOL");
  // No personal token: the school-mode field.
  savePersonal("", R"({"name":"n","school_code":"X1"})");
  EXPECT_EQ(school().GetSchoolCode(), "SCHOOL");

  // The profile saved above is still there, so its "X1" is joined to the token's part before the
  // first dot.
  savePersonal(R"({"token":"abc.def.ghi"})", "");
  EXPECT_EQ(school().GetSchoolCode(), "X1_abc");

  ASSERT_FALSE(proc().settings.setAppSetting("personal_profile", proc().secure.crypto()->Encrypt(R"({"name":"n"})")));
  EXPECT_EQ(school().GetSchoolCode(), "personal_user_abc");

  // A profile that cannot be decrypted counts as one without a school code, and the account part
  // is still used.
  ASSERT_FALSE(proc().settings.setAppSetting("personal_profile", "garbage"));
  EXPECT_EQ(school().GetSchoolCode(), "personal_user_abc");

  // A token without a dot never travels in clear inside the code.
  savePersonal(R"({"token":"opaque-secret-token"})", "");
  const std::string code = school().GetSchoolCode();
  EXPECT_EQ(code, "personal_user_" + hashDeterministic("opaque-secret-token"));
  EXPECT_EQ(code.find("opaque-secret-token"), std::string::npos);

  // The personal token is still stored, so this shows that the mode alone switches the answer
  // back.
  proc().mode.SetAppMode("school");
  EXPECT_EQ(school().GetSchoolCode(), "SCHOOL");
}

TEST_F(SchoolSessionTest, SchoolNameComesFromTheOfflineCache) {
  EXPECT_EQ(school().GetSchoolName(), "");
  LoginResult cached;
  cached.success = true;
  cached.school_name = "한빛초등학교";
  // The name is taken from the cached login result; no sign-in happens in this test.
  proc().services.cache.saveOfflineLogin("010-1", "pw", base::dumpJson(base::Json(cached)), "S1");
  EXPECT_EQ(school().GetSchoolName(), "한빛초등학교");
  school().Logout();
  EXPECT_EQ(school().GetSchoolName(), "한빛초등학교");

  // After this restart the cached name is no longer available, unlike after the logout above.
  restart(false);
  EXPECT_EQ(school().GetSchoolName(), "");
}

}  // namespace
}  // namespace kestrowan::session
