/*
 * Drives StudentPins over real HTTP against a fake peer and checks both sides of the exchange: the
 * exact request sent and the error text that comes back. The failure helper runs either operation
 * through a member pointer, so one table of replies covers both.
 */
#include "session/student_pin.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::session {
namespace {

using fakes::FakeReply;
using fakes::replyWith;

class StudentPinTest : public ::testing::Test {
 protected:
  // The address is asked for at each post, and the client and state are the fixture's own, so a
  // sign-in set earlier in the test is seen.
  StudentPins pins() { return StudentPins(state_, http_, [this] { return sync_.baseUrl(); }, std::chrono::seconds(2)); }
  std::string failure(void (StudentPins::*op)(int, int, int, const std::string&)) {
    StudentPins p = pins();
    try {
      (p.*op)(3, 2, 7, "김하늘");
    } catch (const core::OpError& e) {
      return e.what();
    }
    // An empty result means the call didn't throw.
    return "";
  }

  fakes::FakePeer sync_;
  base::HttpClient http_;
  core::AppState state_;
};

TEST_F(StudentPinTest, ResetAndRemovalSendTheSortedBodyWithTheSchoolToken) {
  state_.setSignIn("school-token", "S123");
  // The unreadable body shows that a 200 counts as success whatever it carries.
  sync_.route("POST", "/api/sync/student/pin/reset", replyWith(200, "not json"));
  sync_.route("POST", "/api/sync/student/pin/delete", replyWith(200, ""));
  pins().ResetStudentPin(3, 2, 7, "김하늘");
  pins().DeleteStudentPin(3, 2, 7, "김하늘");
  const auto requests = sync_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/sync/student/pin/reset");
  EXPECT_EQ(requests[1].path, "/api/sync/student/pin/delete");
  for (const auto& r : requests) {
    // The comparison is on the raw text, so key order and spacing matter as well as the values.
    EXPECT_EQ(r.body, R"({"class_num":2,"grade":3,"name":"김하늘","number":7,"school_code":"S123"})");
    EXPECT_EQ(r.header("Authorization"), "Bearer school-token");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
}

TEST_F(StudentPinTest, WithoutASignInTheRequestGoesWithoutCredentials) {
  sync_.route("POST", "/api/sync/student/pin/reset", replyWith(200, ""));
  pins().ResetStudentPin(1, 1, 1, "이");
  const auto r = sync_.requests().at(0);
  EXPECT_TRUE(r.header("Authorization").empty());
  EXPECT_EQ(r.body, R"({"class_num":1,"grade":1,"name":"이","number":1,"school_code":""})");
}

TEST_F(StudentPinTest, ServerRepliesBecomeTheirErrorTexts) {
  struct Case {
    FakeReply reply;
    std::string error;
  };
  // The server's own text is expected just when the body is an object of texts with a non-empty
  // "error". The 500 row has one too, but its numeric code spoils it, so the status text is
  // expected. The 201 rows show that a 2xx other than 200 is still an error.
  const std::vector<Case> cases = {
      {replyWith(403, R"({"error":"학생을 찾을 수 없습니다"})"), "학생을 찾을 수 없습니다"},
      {replyWith(500, R"({"error":"내부 오류","code":17})"), "서버 오류: HTTP 500"},
      {replyWith(201, ""), "서버 오류: HTTP 201"},
      {replyWith(201, R"({"error":"이미 초기화되었습니다"})"), "이미 초기화되었습니다"},
      {replyWith(400, R"({"error":""})"), "서버 오류: HTTP 400"},
      {replyWith(502, "<html>bad gateway</html>"), "서버 오류: HTTP 502"},
      {replyWith(404, R"(["error"])"), "서버 오류: HTTP 404"},
  };
  for (const auto& c : cases) {
    sync_.route("POST", "/api/sync/student/pin/reset", c.reply);
    sync_.route("POST", "/api/sync/student/pin/delete", c.reply);
    EXPECT_EQ(failure(&StudentPins::ResetStudentPin), c.error) << c.reply.body;
    EXPECT_EQ(failure(&StudentPins::DeleteStudentPin), c.error) << c.reply.body;
  }
  // With the peer stopped the request gets no HTTP status, which reaches the connection branch
  // instead of the status one.
  sync_.stop();
  const std::string down = failure(&StudentPins::ResetStudentPin);
  // rfind with position 0 matches at the start only, so this is a prefix check.
  EXPECT_EQ(down.rfind("서버 연결 실패: ", 0), 0u) << down;
  EXPECT_NE(down.find("connection refused"), std::string::npos) << down;
}

}  // namespace
}  // namespace kestrowan::session
