/*
 * Checks the status fetch, the update rule and the two SystemStatus calls against a fake peer over
 * HTTP. The updater is replaced by a counter and the mode by a flag, so a test sets the served
 * record and the flag, runs the check and compares the counter and the captured log lines. Records
 * go through real JSON parsing instead of being built by hand.
 */
#include "session/system_status.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/log.h"
#include "base/uuid.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::session {
namespace {

using fakes::FakeReply;
using fakes::replyWith;

class SystemStatusTest : public ::testing::Test {
 protected:
  SystemStatus status() {
    // Each call makes a new object, but its callbacks read the fixture, so a change to personal_
    // applies to the next check.
    return SystemStatus({http_, [this] { return peer_.baseUrl(); }, [this] { return personal_; },
                         [this] { ++update_checks_; }, std::chrono::milliseconds(2000)});
  }
  std::vector<std::string> runCheck() {
    // Must exist before the check runs, since the lines are read from it afterwards.
    const fakes::LogLines log;
    status().checkSystemStatusAndAct();
    return log.lines();
  }

  fakes::FakePeer peer_;
  base::HttpClient http_;
  bool personal_ = false;
  std::atomic<int> update_checks_{0};
};


TEST(ForcedUpdateRuleTest, ActionOrMinimumVersionDecides) {
  struct Case {
    const char* json;
    bool force;
  };
  // The first row forces by action although its minimum, v0.1, is older than the app. The two mode
  // rows with a capital or a trailing space show the exact match, and the "tavrine" row that
  // another app's entry is ignored. v1.0.9 must not force over v1.0.14: as plain text it would
  // sort higher, but the parts compare as numbers.
  const Case cases[] = {
      {R"({"client_action":{"orvalen":{"mode":"force-update"}},"min_client_versions":{"orvalen":"v0.1"}})", true},
      {R"({"client_action":{"orvalen":{"mode":"Force-Update"}}})", false},
      {R"({"client_action":{"orvalen":{"mode":"force-update "}}})", false},
      {R"({"client_action":{"tavrine":{"mode":"force-update"}}})", false},
      {R"({"min_client_versions":{"orvalen":"v1.0.15"}})", true},
      {R"({"min_client_versions":{"orvalen":"v1.0.14"}})", false},
      {R"({"min_client_versions":{"orvalen":"v1.0.9"}})", false},
      {R"({"min_client_versions":{"orvalen":""}})", false},
      {R"({})", false},
  };
  fakes::FakePeer peer;
  base::HttpClient http;
  for (const auto& c : cases) {
    // The route is set again for each row, so the next fetch gets that row's record.
    peer.route("GET", kStatusPath, replyWith(200, c.json));
    const auto fetched = fetchSystemStatus(http, peer.baseUrl(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(fetched.record) << c.json << fetched.error;
    EXPECT_EQ(shouldForceDerezorUpdate(&*fetched.record), c.force) << c.json;
  }
  // A null record is allowed and forces nothing.
  EXPECT_FALSE(shouldForceDerezorUpdate(nullptr));
  EXPECT_EQ(peer.requests().front().header("User-Agent"), "kestrowan-orvalen/v1.0.14");
}

TEST_F(SystemStatusTest, ForcingRecordStartsTheUpdateCheckInSchoolModeAndOnlyLogsInPersonalMode) {
  peer_.route("GET", kStatusPath,
              replyWith(200, R"({"server_version":"2.3.0","client_action":{"orvalen":{"mode":"force-update"}}})"));
  auto lines = runCheck();
  EXPECT_EQ(update_checks_, 1);
  // min is empty because the record forces by action and names no minimum version.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[SystemStatus] 교사앱 강제 업데이트 조건 충족(server_version=2.3.0, min=) — 업데이트 엔진에 위임"}));

  personal_ = true;
  lines = runCheck();
  // Still 1 from the school-mode run above: the same record starts nothing in personal mode.
  EXPECT_EQ(update_checks_, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[SystemStatus] personal 모드 — 강제 업데이트 분기 제외(연성 안내는 프런트 처리)"}));
}

TEST_F(SystemStatusTest, RecordThatForcesNothingStartsNothing) {
  // The key is there but its minimum is empty, so the check ends silently, with neither a log line
  // nor an update.
  peer_.route("GET", kStatusPath, replyWith(200, R"({"min_client_versions":{"orvalen":""}})"));
  EXPECT_TRUE(runCheck().empty());
  EXPECT_EQ(update_checks_, 0);
}

TEST_F(SystemStatusTest, FailuresLogTheSkipLineAndGiveTheEmptyRecord) {
  struct Case {
    FakeReply reply;
    std::string line;
  };
  // An empty line means that only the skip prefix is checked, so the wording of read errors stays
  // free to change. The last row has an action that is a text instead of an object, which fails
  // the whole record.
  const std::vector<Case> cases = {
      {replyWith(503, "down"), "[SystemStatus] 상태 폴링 건너뜀: system status HTTP Service Unavailable"},
      {replyWith(404, ""), "[SystemStatus] 상태 폴링 건너뜀: system status HTTP Not Found"},
      {replyWith(599, ""), "[SystemStatus] 상태 폴링 건너뜀: system status HTTP "},
      {replyWith(200, "<html>"), ""},
      {replyWith(200, R"({"client_action":{"orvalen":"force-update"}})"), ""},
  };
  for (const auto& c : cases) {
    peer_.route("GET", kStatusPath, c.reply);
    const auto lines = runCheck();
    ASSERT_EQ(lines.size(), 1u) << c.reply.body;
    if (!c.line.empty()) {
      EXPECT_EQ(lines[0], c.line);
    }
    EXPECT_EQ(lines[0].rfind("[SystemStatus] 상태 폴링 건너뜀: ", 0), 0u) << lines[0];
    // The record is turned to JSON so that one comparison covers all fields, including the absent
    // maps, which must come out as null and not as {}.
    const base::Json empty = status().GetSystemStatus();
    EXPECT_EQ(base::dumpJson(empty),
              R"({"status":"","role":"","service":"","server_version":"","min_client_versions":null,)"
              R"("client_action":null,"active_endpoints_version":0,"time":""})");
  }
  // Checked after all the failing replies, so none of them may have started an update.
  EXPECT_EQ(update_checks_, 0);

  peer_.stop();
  // A refused connection takes the same path as a bad reply: one skip line and an empty record.
  EXPECT_EQ(runCheck().size(), 1u);
  EXPECT_EQ(base::dumpJson(base::Json(status().GetSystemStatus()))[0], '{');
}

TEST_F(SystemStatusTest, GetSystemStatusCarriesTheRecordForThePersonalNotice) {
  peer_.route("GET", kStatusPath,
              replyWith(200, R"({"status":"ok","role":"primary","service":"sync","server_version":"2.3.0",)"
                             R"("min_client_versions":{"orvalen":"v1.0.0"},"client_action":{"tavrine":)"
                             R"({"mode":"soft-notify","message":"새 버전이 있습니다"}},)"
                             R"("active_endpoints_version":7,"time":"2026-12-16T04:00:00Z","extra":1})"));
  // Unknown keys such as "extra" are dropped, and the empty manifest is left out of the action.
  // The fields come out in the order the record declares them.
  const base::Json j = status().GetSystemStatus();
  EXPECT_EQ(base::dumpJson(j),
            R"({"status":"ok","role":"primary","service":"sync","server_version":"2.3.0",)"
            R"("min_client_versions":{"orvalen":"v1.0.0"},"client_action":{"tavrine":)"
            R"({"mode":"soft-notify","message":"새 버전이 있습니다"}},)"
            R"("active_endpoints_version":7,"time":"2026-12-16T04:00:00Z"})");
}

}  // namespace
}  // namespace kestrowan::session
