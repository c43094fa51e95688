#include "app/roster_queue_adapter.h"

#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "records/roster.h"
#include "records/roster_backup.h"
#include "records/roster_sync.h"
#include "session/session_test_support.h"

namespace kestrowan::app {
namespace {

using session::test_support::reply;

// The roster's writes through the real write queue to a fake school server.
class RosterThroughQueueTest : public session::test_support::SessionTest {
 protected:
  RosterThroughQueueTest() {
    proc().services.school.SetAPIBase(server_.baseUrl());
    proc().state.setAuthToken("token");
    server_.route("GET", "/health", reply(503, ""));
    // The server keeps each student it is sent under an id of its own, as the real one does.
    server_.route("POST", "/api/core/users/add-student", [this](const fakes::RecordedRequest& req) {
      auto student = base::Json::parse(req.body);
      student["id"] = "srv-" + std::to_string(server_list_.size() + 1);
      student["is_active"] = true;
      server_list_.push_back(student);
      return reply(201, "{}");
    });
  }

  void replay() {
    server_.route("GET", "/health", reply(200, "ok"));
    proc().services.queue.SyncOfflineData();
  }

  core::ActivityLog activity_{proc().secure};
  RosterQueueAdapter adapter_{proc().services.queue};
  records::Roster roster_{proc().secure, activity_, adapter_};
  records::RosterBackup backup_{proc().secure};
  records::RosterSync sync_{proc().secure, backup_, adapter_, [] {}};
  fakes::FakePeer server_;
  base::Json server_list_ = base::Json::array();
};

TEST_F(RosterThroughQueueTest, EditMadeWhileTheAddWaitsReachesTheServerAndSurvivesTheNextSync) {
  roster_.InsertLocalStudent(R"({"id":"local_a","number":4,"name":"김하나","grade":3,"class_num":2,)"
                             R"("parent_phone":"010-1111-2222","parent_consent_code":"123456"})");
  roster_.UpdateLocalStudent(R"({"id":"local_a","number":5,"name":"김하나라","gender":"여",)"
                             R"("parent_phone":"010-3333-4444","parent_consent_code":"123456"})");
  proc().services.tasks.waitIdle();
  ASSERT_EQ(proc().services.queue.GetQueueLength(), 1);

  replay();
  ASSERT_EQ(server_list_.size(), 1u);
  EXPECT_EQ(server_list_[0]["name"], "김하나라");
  EXPECT_EQ(server_list_[0]["number"], 5);
  EXPECT_EQ(server_list_[0]["gender"], "여");
  EXPECT_EQ(server_list_[0]["parent_phone"], "010-3333-4444");
  EXPECT_EQ(proc().services.queue.GetQueueLength(), 0);

  // The page's next sync hands over the server's list: the edit stands, the placeholder gives way.
  sync_.SyncLocalStudentsConfig(3, 2, base::dumpJson(server_list_));
  const auto listed = base::Json::parse(roster_.GetLocalStudents(3, 2));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "srv-1");
  EXPECT_EQ(listed[0]["name"], "김하나라");
  EXPECT_EQ(listed[0]["number"], 5);
  EXPECT_EQ(listed[0]["parent_phone"], "010-3333-4444");
}

// Deleted before the server heard of it: the add never goes out and the next sync lists nobody.
TEST_F(RosterThroughQueueTest, StudentDeletedWhileItsAddWaitsDoesNotComeBack) {
  roster_.InsertLocalStudent(R"({"id":"local_a","number":4,"name":"김하나","grade":3,"class_num":2})");
  roster_.InsertLocalStudent(R"({"id":"local_b","number":5,"name":"이둘","grade":3,"class_num":2})");
  proc().services.tasks.waitIdle();
  roster_.DeleteLocalStudentBatch({"local_a"});
  proc().services.tasks.waitIdle();
  ASSERT_EQ(proc().services.queue.GetQueueLength(), 1);

  replay();
  ASSERT_EQ(server_list_.size(), 1u);
  EXPECT_EQ(server_list_[0]["name"], "이둘");
  sync_.SyncLocalStudentsConfig(3, 2, base::dumpJson(server_list_));
  const auto listed = base::Json::parse(roster_.GetLocalStudents(3, 2));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "이둘");
}

}  // namespace
}  // namespace kestrowan::app
