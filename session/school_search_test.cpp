/*
 * Runs SchoolSearch against a local fake HTTP peer and checks both what it returns and what it
 * sends. Each test sets the peer's reply for the search path, calls through search(), which builds
 * a new SchoolSearch with a fixed key and the peer's address, and then compares names, sizes, JSON
 * dumps or the recorded request. The last test leaves the peer out and exercises the environment
 * settings.
 */
#include "session/school_search.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::session {
namespace {

using fakes::FakeReply;
using fakes::replyWith;

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

std::string neisAnswer(const std::string& rows) {
  return R"({"schoolInfo":[{"head":[{"list_total_count":2}]},{"row":)" + rows + "}]}";
}

class SchoolSearchTest : public ::testing::Test {
 protected:
  SchoolSearch search() {
    return SchoolSearch(http_, [this] { return NeisConfig{kKey, neis_.baseUrl(), std::chrono::seconds(2)}; });
  }
  // Gives the message of the thrown OpError, or an empty string when the search returns normally,
  // so comparing with an expected message also catches a missing exception.
  std::string failure(const std::string& query) {
    try {
      search().SearchSchool(query);
    } catch (const core::OpError& e) {
      return e.what();
    }
    return "";
  }
  std::vector<std::string> names(const std::vector<SchoolResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.name);
    return out;
  }

  fakes::FakePeer neis_;
  base::HttpClient http_;
};

TEST_F(SchoolSearchTest, RowsBecomeSchoolsAndTheQueryTravelsAsOneEscapedValue) {
  // Three array entries go in and two schools come out: the bare string is skipped, and the
  // numeric code of the last row reads as an empty string.
  neis_.route("GET", "/hub/schoolInfo",
              replyWith(200, neisAnswer(R"([{"SCHUL_NM":"A&B 초등학교","SD_SCHUL_CODE":"7010001",)"
                                        R"("ORG_RDNMA":"서울특별시 종로구 1","LCTN_SC_NM":"서울특별시"},)"
                                        R"("not a row",{"SCHUL_NM":"숫자초","SD_SCHUL_CODE":7010002}])")));
  const auto results = search().SearchSchool("A&B 초등");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(base::dumpJson(base::Json(results)),
            R"([{"name":"A&B 초등학교","code":"7010001","address":"서울특별시 종로구 1","region":"서울특별시"},)"
            R"({"name":"숫자초","code":"","address":"","region":""}])");
  const auto r = neis_.requests().at(0);
  // The '&' has to arrive as %26, or it would end the value and begin another parameter. The blank
  // turns into '+', and each Hangul syllable into three escaped bytes.
  EXPECT_EQ(r.query, std::string("KEY=") + kKey + "&Type=json&pIndex=1&pSize=50&SCHUL_NM=A%26B+%EC%B4%88%EB%93%B1");
  EXPECT_EQ(r.params.at("SCHUL_NM"), "A&B 초등");
  EXPECT_TRUE(r.header("Authorization").empty());
}

TEST_F(SchoolSearchTest, ProductNamesPutTheTestSchoolFirst) {
  neis_.route("GET", "/hub/schoolInfo", replyWith(200, neisAnswer(R"([{"SCHUL_NM":"KES초"}])")));
  EXPECT_EQ(names(search().SearchSchool("KES초")), (std::vector<std::string>{"케스트로완초등학교", "KES초"}));
  EXPECT_EQ(neis_.requests().at(0).params.at("SCHUL_NM"), "KES초");
  // This reply is valid JSON without "schoolInfo", which means no rows rather than an error.
  neis_.route("GET", "/hub/schoolInfo", replyWith(200, R"({"RESULT":{"CODE":"INFO-200"}})"));
  EXPECT_EQ(names(search().SearchSchool("케스트")), (std::vector<std::string>{"케스트로완초등학교"}));
  EXPECT_TRUE(search().SearchSchool("없는학교").empty());
}

TEST_F(SchoolSearchTest, MalformedAnswersGiveWhatCouldBeRead) {
  // Each body parses but breaks the path to the rows at a different step: the container type, the
  // element count, the second element's type, the row type, or the top level itself.
  const char* bodies[] = {R"({"schoolInfo":{}})", R"({"schoolInfo":[{}]})", R"({"schoolInfo":[{}, []]})",
                          R"({"schoolInfo":[{}, {"row":{}}]})", R"([1,2])", R"("text")"};
  for (const char* body : bodies) {
    // The 500 shows that the body decides, not the status.
    neis_.route("GET", "/hub/schoolInfo", replyWith(500, body));
    EXPECT_TRUE(search().SearchSchool("서울").empty()) << body;
    EXPECT_EQ(search().SearchSchool("테스트").size(), 1u) << body;
  }
  neis_.route("GET", "/hub/schoolInfo", replyWith(500, "<html>error</html>"));
  EXPECT_EQ(failure("서울"), "NEIS 응답 파싱 실패");
  EXPECT_EQ(names(search().SearchSchool("테스트")), (std::vector<std::string>{"케스트로완초등학교"}));
}

TEST_F(SchoolSearchTest, OnlyTheFirstFiftyRowsAreTaken) {
  std::string rows = "[";
  // Sixty rows exceed the limit of 50. The second query below also matches "kes", so its result is
  // 50 rows plus the built-in school, 51.
  for (int i = 0; i < 60; ++i) rows += std::string(i ? "," : "") + R"({"SCHUL_NM":"학교)" + std::to_string(i) + "\"}";
  neis_.route("GET", "/hub/schoolInfo", replyWith(200, neisAnswer(rows + "]")));
  EXPECT_EQ(search().SearchSchool("학교").size(), 50u);
  EXPECT_EQ(search().SearchSchool("kes학교").size(), 51u);
}

TEST_F(SchoolSearchTest, UnreachableNeisFailsUnlessTheTestSchoolMatched) {
  neis_.stop();
  const auto results = search().SearchSchool("테스트");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(base::dumpJson(base::Json(results[0])),
            R"x({"name":"케스트로완초등학교","code":"kestrowan_test","address":"서울특별시 마포구 케스로 12 (테스트 학교)","region":"서울"})x");
  const std::string error = failure("서울초");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("NEIS API 연결 실패: ", 0), 0u) << error;
  EXPECT_NE(error.find("connection refused"), std::string::npos) << error;
  EXPECT_EQ(error.find(kKey), std::string::npos) << error;
}

// Environment variables belong to the whole process, so they are cleared at the start to see the
// defaults and again at the end to leave nothing for later tests.
TEST(NeisConfigTest, KeyAndAddressAreSettingsWithDefaults) {
  ::unsetenv("NEIS_API_KEY");
  ::unsetenv("NEIS_API_BASE_URL");
  EXPECT_EQ(neisConfigFromEnvironment().key, kDefaultNeisKey);
  EXPECT_EQ(neisConfigFromEnvironment().base_url, "https://open.neis.go.kr");
  ::setenv("NEIS_API_KEY", " ffffffffffffffffffffffffffffffff ", 1);
  ::setenv("NEIS_API_BASE_URL", "http://127.0.0.70:9/", 1);
  EXPECT_EQ(neisConfigFromEnvironment().key, "ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(neisConfigFromEnvironment().base_url, "http://127.0.0.70:9");
  ::unsetenv("NEIS_API_KEY");
  ::unsetenv("NEIS_API_BASE_URL");
}

}  // namespace
}  // namespace kestrowan::session
