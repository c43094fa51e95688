#include "session/personal_roster_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>

#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using test_support::reply;

class PersonalRosterSyncTest : public test_support::SessionTest {
 protected:
  PersonalRosterSyncTest() {
    setenv("PERSONAL_SYNC_SERVER_URL", peer_.baseUrl().c_str(), 1);
    proc().services.personal_profile.SavePersonalSession({"tok", "t@s.kr", ""});
    store().with([](core::Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('keep', 1, '남을', 1, 1)");
    });
  }
  ~PersonalRosterSyncTest() override { unsetenv("PERSONAL_SYNC_SERVER_URL"); }

  struct Row {
    std::string id, name, gender, phone, phone2, consent;
    int grade, class_num, number, active;
  };
  std::vector<Row> rows() {
    return store().with([](core::Connection& c) {
      std::vector<Row> out;
      auto stmt = c.prepare(
          "SELECT id, name, COALESCE(gender, ''), COALESCE(parent_phone, ''), COALESCE(parent_phone2, ''), "
          "COALESCE(parent_consent_code, ''), grade, class_num, student_number, is_active FROM local_students "
          "ORDER BY rowid");
      while (stmt.step()) {
        out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.text(5),
                       static_cast<int>(stmt.integer(6)), static_cast<int>(stmt.integer(7)),
                       static_cast<int>(stmt.integer(8)), static_cast<int>(stmt.integer(9))});
      }
      return out;
    });
  }
  void servePull(const base::Json& data_json_text) {
    peer_.route("GET", "/api/personal/sync/pull", reply(200, base::Json{{"data_json", data_json_text}}.dump()));
  }
  PersonalRosterSync makeSync(RosterListing listing) {
    return PersonalRosterSync(proc().secure, proc().http, proc().endpoints, proc().services.personal_profile,
                              std::move(listing));
  }

  fakes::FakePeer peer_{"127.0.0.76"};
  std::string roster_ = "[]";
  PersonalRosterSync sync_ = makeSync([this]() -> std::optional<std::string> { return roster_; });
};

TEST_F(PersonalRosterSyncTest, PushSendsTheWholeRosterWithTheTokenAndALocalTimestamp) {
  peer_.route("POST", "/api/personal/sync/push", reply(200, "{}"));
  roster_ = R"([{"class_num":1,"grade":1,"id":"a","name":"가","parent_phone":"010-1"}])";
  EXPECT_EQ(base::Json(sync_.PushPersonalSync()).dump(), R"({"success":true,"message":"동기화 성공"})");
  const fakes::RecordedRequest sent = peer_.requests().back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  const base::Json body = base::Json::parse(sent.body);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body.begin().key(), "data_json");
  EXPECT_EQ(body["data_json"], R"({"users":[{"class_num":1,"grade":1,"id":"a","name":"가","parent_phone":"010-1"}]})");
  EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z))")))
      << body["timestamp"];

  roster_ = "[]";
  EXPECT_TRUE(sync_.PushPersonalSync().success);
  EXPECT_EQ(base::Json::parse(peer_.requests().back().body)["data_json"], R"({"users":[]})");
}

TEST_F(PersonalRosterSyncTest, PushFailuresSendNothingOrReportTheServer) {
  peer_.route("POST", "/api/personal/sync/push", reply(400, R"({"error":"용량 초과"})"));
  EXPECT_EQ(sync_.PushPersonalSync().error, "용량 초과");
  peer_.route("POST", "/api/personal/sync/push", reply(500, "<html>"));
  EXPECT_EQ(sync_.PushPersonalSync().error, kPushFailed);
  peer_.clearLog();

  for (const char* unreadable : {"{}", "[1]", "not json"}) {
    roster_ = unreadable;
    EXPECT_EQ(sync_.PushPersonalSync().error, kRosterReadFailed) << unreadable;
  }
  PersonalRosterSync failing = makeSync([] { return std::optional<std::string>(); });
  EXPECT_EQ(failing.PushPersonalSync().error, kRosterReadFailed);
  EXPECT_EQ(peer_.requests().size(), 0u);

  proc().services.personal_profile.SavePersonalSession({});
  EXPECT_EQ(sync_.PushPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(sync_.PullPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(peer_.requests().size(), 0u);

  proc().services.personal_profile.SavePersonalSession({"tok", "", ""});
  peer_.stop();
  roster_ = "[]";
  EXPECT_NE(sync_.PushPersonalSync().error.find("connect"), std::string::npos);
  EXPECT_NE(sync_.PullPersonalSync().error.find("connect"), std::string::npos);
}

TEST_F(PersonalRosterSyncTest, PushWithoutAStoreSendsNothing) {
  restart(false);
  ASSERT_FALSE(proc().secure.get());
  PersonalRosterSync sync = makeSync([]() -> std::optional<std::string> { return "[]"; });
  // The sign-in lives in the store too, so a store-less push stops before it reads or sends.
  EXPECT_EQ(sync.PushPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(sync.PullPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(peer_.requests().size(), 0u);
}

TEST_F(PersonalRosterSyncTest, QuickSuccessivePushesReachTheServerOneAtATimeInTheOrderOfTheEdits) {
  std::atomic<int> edit{1};
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  peer_.route("POST", "/api/personal/sync/push", [&](const fakes::RecordedRequest&) {
    const int now = ++in_flight;
    if (now > most_in_flight) most_in_flight = now;
    // Held long enough that the later pushes start while this one is on the wire.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    --in_flight;
    return reply(200, "{}");
  });
  PersonalRosterSync sync = makeSync([&]() -> std::optional<std::string> {
    return R"([{"id":"s","name":"v)" + std::to_string(edit.load()) + R"("}])";
  });
  std::vector<std::thread> pushes;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      ASSERT_TRUE(peer_.waitForRequests(1, std::chrono::seconds(5)));
      edit = i + 1;
    }
    pushes.emplace_back([&] { EXPECT_TRUE(sync.PushPersonalSync().success); });
  }
  for (auto& t : pushes) t.join();

  EXPECT_EQ(most_in_flight.load(), 1);
  std::vector<std::string> versions;
  for (const auto& req : peer_.requests()) {
    const base::Json users = base::Json::parse(base::Json::parse(req.body)["data_json"].get<std::string>())["users"];
    versions.push_back(users[0]["name"]);
  }
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions.front(), "v1");
  EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()));
  EXPECT_EQ(versions.back(), "v3") << "the server's copy is the latest edit";
}

TEST_F(PersonalRosterSyncTest, PullsThatBringNoStudentsLeaveTheRosterUntouched) {
  struct Case {
    int status;
    std::string body;
    bool success;
    const char* text;
  };
  const Case cases[] = {
      {200, R"({"data_json":""})", true, kPullNoData},
      {200, R"({"other":1})", true, kPullNoData},
      {200, R"({"data_json":{"users":[]}})", false, kPullUnreadable},
      {200, "<html>", false, kPullUnreadable},
      {200, R"({"data_json":"[1]"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":{}}"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":[1]}"})", false, kPullBadShape},
      {200, R"({"data_json":"not json"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":[]}"})", true, kPullNoStudents},
      {200, R"({"data_json":"{}"})", true, kPullNoStudents},
      {500, R"({"error":"점검 중"})", false, "점검 중"},
      {404, "<html>", false, kPullFailed},
  };
  for (const Case& c : cases) {
    peer_.route("GET", "/api/personal/sync/pull", reply(c.status, c.body));
    const PersonalSimpleResult result = sync_.PullPersonalSync();
    EXPECT_EQ(result.success, c.success) << c.body;
    EXPECT_EQ(result.success ? result.message : result.error, c.text) << c.body;
    ASSERT_EQ(rows().size(), 1u) << c.body;
    EXPECT_EQ(rows()[0].id, "keep");
  }
  EXPECT_EQ(peer_.requests().back().header("Authorization"), "Bearer tok");
}

TEST_F(PersonalRosterSyncTest, AGoodCopyReplacesTheRosterFieldByField) {
  servePull(base::Json{{"users",
                        {{{"id", "a"}, {"grade", 2.0}, {"class_num", 3.7}, {"number", "5"}, {"name", "가"},
                          {"gender", "여"}, {"parent_phone", " 010-1 "}, {"parent_consent_code", "123456"}},
                         {{"name", "무아이디1"}, {"is_active", false}},
                         {{"id", 7}, {"name", "숫자아이디"}, {"is_active", 0}},
                         {{"id", "b"}, {"name", "둘"}, {"is_active", 2}},
                         {{"id", "c"}, {"name", 3}, {"is_active", "yes"}},
                         {{"id", "b"}, {"name", "나중 둘"}, {"is_active", true}}}}}
                .dump());
  EXPECT_EQ(base::Json(sync_.PullPersonalSync()).dump(), R"({"success":true,"message":"학생 데이터 복구 성공"})");
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].id, "a");
  EXPECT_EQ(got[0].grade, 2);
  EXPECT_EQ(got[0].class_num, 3);
  EXPECT_EQ(got[0].number, 0);
  EXPECT_EQ(got[0].gender, "여");
  EXPECT_EQ(got[0].active, 1);
  EXPECT_NE(got[0].phone, " 010-1 ");
  EXPECT_EQ(proc().secure.crypto()->decryptLocalPhone(got[0].phone), "010-1");
  EXPECT_EQ(proc().secure.crypto()->decryptLocalPhone(got[0].consent), "123456");
  EXPECT_EQ(got[0].phone2, "");

  EXPECT_EQ(got[1].id.rfind("local_", 0), 0u);
  EXPECT_EQ(got[2].id.rfind("local_", 0), 0u);
  EXPECT_NE(got[1].id, got[2].id);
  EXPECT_EQ(got[1].active, 0);
  EXPECT_EQ(got[2].active, 0);
  EXPECT_EQ(got[3].id, "c");
  EXPECT_EQ(got[3].name, "");
  EXPECT_EQ(got[3].active, 0);
  EXPECT_EQ(got[4].id, "b");
  EXPECT_EQ(got[4].name, "나중 둘");
  EXPECT_EQ(got[4].active, 1);
}

TEST_F(PersonalRosterSyncTest, AFailedPullLeavesTheWholeRosterAsItWas) {
  store().with([](core::Connection& c) {
    c.exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON local_students WHEN NEW.name = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
  });
  servePull(base::Json{{"users", {{{"id", "x"}, {"name", "첫"}}, {{"id", "y"}, {"name", "boom"}}}}}.dump());
  EXPECT_NE(sync_.PullPersonalSync().error.find("boom refused"), std::string::npos);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].id, "keep");

  // Without a usable key a phone number cannot be written, so nothing changes.
  proc().secure.publishCrypto(std::make_shared<const core::Crypto>());
  proc().services.personal_profile.SavePersonalSession({});
  ASSERT_FALSE(proc().settings.setAppSetting("personal_session", R"({"token":"tok"})"));
  servePull(base::Json{{"users", {{{"id", "x"}, {"name", "첫"}, {"parent_phone", "010"}}}}}.dump());
  EXPECT_FALSE(sync_.PullPersonalSync().success);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].id, "keep");
}

}  // namespace
}  // namespace kestrowan::session
