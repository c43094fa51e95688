/*
 * Runs RefineSearchQuery against a fake administrative service and a fake local model server, and
 * checks both the returned text and the requests each received. By default both can answer, so a
 * test takes one away or spoils its reply to force the next step. The local server's default reply
 * is a spaced sentence, which marks the results that came from it.
 */
#include "knowledge/query_refiner.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::knowledge {
namespace {

using core::test_support::ScopedEnv;

// The environment variables are set for the life of each test. admin_ has to be declared before
// admin_base_, whose initializer takes the address from it.
class QueryRefinerTest : public ai::test_support::AiFixture {
 protected:
  QueryRefinerTest() {
    state_.setSchoolCode("S0001");
    models_.setModels({{"llama3"}, {"qwen2.5:3b"}});
    models_.answerGenerate(fakes::ModelAnswer::ok("학교 폭력 신고 방법"));
    admin_.route("HEAD", ai::kProxyPath, fakes::replyWith(200, ""));
  }

  // Builds a new refiner for each call, with a shorter limit for the model list than the default,
  // so a test can change the deadline without touching the fixture.
  std::string refine(const std::string& query, std::chrono::milliseconds deadline = kRefineDeadline) {
    QueryRefiner refiner(QueryRefinerDeps{http_, ai_->server, ai_->router, ai_->proxy, deadline,
                                          std::chrono::milliseconds(1000)});
    return refiner.RefineSearchQuery(query);
  }
  void adminAnswers(const std::string& content) {
    admin_.route("POST", ai::kProxyPath,
                 fakes::replyWith(200, base::dumpJson(base::Json{{"message", {{"content", content}}}})));
  }
  // Counts POST requests only, so requests to the HEAD route do not disturb the number.
  size_t adminPosts() const { return admin_.count("POST", ai::kProxyPath); }

  fakes::FakePeer admin_;
  ScopedEnv admin_base_{"ADMIN_WEB_BASE_URL", admin_.baseUrl()};
  ScopedEnv api_key_{"SCHOOL_SYNC_API_KEY", "sync-key-123"};
};

// Each query must come back byte for byte, outer spaces included, and before anything is sent: no
// model list, no proxy request and no online check.
TEST_F(QueryRefinerTest, SpacedOrOneCharacterQueriesSendNothing) {
  for (const std::string& q : std::vector<std::string>{"학교 폭력", "  학교 폭력 ", "가", "", " "}) {
    EXPECT_EQ(refine(q), q);
  }
  EXPECT_TRUE(models_.peer().requests().empty());
  EXPECT_TRUE(admin_.requests().empty());
  EXPECT_EQ(peers_.online_checks.load(), 0);
}

TEST_F(QueryRefinerTest, TheProxyAnswersWithTheSchoolKeyAndLosesQuotesBeforeWhiteSpace) {
  struct Case {
    const char* content;
    // What RefineSearchQuery must return for that content.
    const char* result;
  } cases[] = {
      {"\"학교폭력 신고 방법\"", "학교폭력 신고 방법"},
      {"``학교 폭력 신고``", "학교 폭력 신고"},
      {"  '학교 폭력' ", "학교 폭력"},
      // White space goes second, so quotes inside it stay.
      {"\n\"학교 폭력\"\n", "\"학교 폭력\""},
  };
  for (const auto& c : cases) {
    adminAnswers(c.content);
    EXPECT_EQ(refine("학교폭력신고방법"), c.result) << c.content;
  }
  EXPECT_TRUE(models_.generateCalls().empty());
  const auto posts = admin_.requests();
  // The list holds every request the service received; the last is the POST of the last case, and
  // its headers and body are checked.
  const auto& post = posts.back();
  EXPECT_EQ(post.header("Authorization"), "Bearer sync-key-123");
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  const auto body = base::parseJson(post.body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["messages"][0]["role"], "system");
  EXPECT_EQ((*body)["messages"][1], (base::Json{{"content", "학교폭력신고방법"}, {"role", "user"}}));
  EXPECT_EQ((*body)["num_predict"], 50);
  EXPECT_EQ((*body)["school_code"], "S0001");
  EXPECT_EQ((*body)["tier"], "standard");
  EXPECT_FALSE(body->contains("task_type"));
  EXPECT_FALSE(body->contains("model"));
}

TEST_F(QueryRefinerTest, TheLocalServerAnswersWhenTheProxyCannot) {
  // Not reachable through the administrative service's address: the school server's check passes,
  // but without the address no proxy request can be sent.
  {
    ScopedEnv unset("ADMIN_WEB_BASE_URL", std::nullopt);
    EXPECT_EQ(refine("학교폭력신고방법"), "학교 폭력 신고 방법");
  }
  fakes::LogLines log;
  // Blank content is trimmed to nothing, so the refiner goes on to the local server as it does for
  // the 502 below.
  adminAnswers("   ");
  EXPECT_EQ(refine("학교폭력신고방법"), "학교 폭력 신고 방법");
  admin_.route("POST", ai::kProxyPath, fakes::replyWith(502, "<html>bad gateway</html>", "text/html"));
  EXPECT_EQ(refine("학교폭력신고방법"), "학교 폭력 신고 방법");
  // Of the three calls so far, the one without the address sent no POST and the other two sent one
  // each, while all three reached the local server.
  EXPECT_EQ(adminPosts(), 2u);
  // The key travels in the Authorization header of the proxy requests, so the failing ones must
  // not put it in a log line.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("sync-key-123"), std::string::npos) << line;

  const auto calls = models_.generateCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].model, "qwen2.5:3b");
  EXPECT_EQ(calls[0].prompt,
            "당신은 한국어 검색 전문가입니다. 다음 띄어쓰기가 없는 문장을 검색에 적합하도록 띄어쓰기를 추가하여 교정해 "
            "주세요. 부연설명 없이 오직 교정된 결과만 한 줄로 출력하세요.\n\n입력: 학교폭력신고방법\n출력:");
  EXPECT_EQ(calls[0].body["stream"], false);
  EXPECT_EQ(calls[0].body["options"], (base::Json{{"temperature", 0}, {"num_predict", 50}}));
}

// In the first case "Qwen2.5:7b" is passed over for "eeve-ko", as the capital letter keeps it from
// matching. With only "llama3" installed the request names "qwen2.5:1.5b", although it is not in
// the list. The last answer holds just quotes and spaces, so the unspaced query comes back.
TEST_F(QueryRefinerTest, LocalAnswersLoseWhiteSpaceBeforeQuotesAndTheModelIsChosenByExactWords) {
  peers_.online = false;
  ScopedEnv unset("ADMIN_WEB_BASE_URL", std::nullopt);
  struct Case {
    std::vector<std::string> installed;
    const char* answer;
    const char* model;
    const char* result;
  } cases[] = {
      {{"Qwen2.5:7b", "mistral:7b", "eeve-ko"}, "\n\"학교 폭력\"\n", "eeve-ko", "학교 폭력"},
      {{"llama3", "mistral:7b"}, "`학교 폭력`", "mistral:7b", "학교 폭력"},
      {{"llama3"}, " 학교 폭력 ", "qwen2.5:1.5b", "학교 폭력"},
      {{"llama3"}, " \"\" ", "qwen2.5:1.5b", "학교폭력"},
  };
  for (const auto& c : cases) {
    std::vector<fakes::FakeModel> models;
    for (const auto& n : c.installed) models.push_back({n});
    models_.setModels(models);
    models_.answerGenerate(fakes::ModelAnswer::ok(c.answer));
    EXPECT_EQ(refine("학교폭력"), c.result) << c.answer;
    EXPECT_EQ(models_.generateCalls().back().model, c.model);
  }
  EXPECT_TRUE(admin_.requests().empty());
}

TEST_F(QueryRefinerTest, WithNothingAvailableOrPastTheDeadlineTheQueryComesBack) {
  fakes::ModelAnswer slow = fakes::ModelAnswer::ok("학교 폭력");
  // The reply takes 1500 ms against a deadline of 500 ms, so the request runs out of time before
  // the answer arrives.
  slow.delay = std::chrono::milliseconds(1500);
  models_.answerGenerate(slow);
  peers_.online = false;
  ScopedEnv unset("ADMIN_WEB_BASE_URL", std::nullopt);
  EXPECT_EQ(refine("학교폭력", std::chrono::milliseconds(500)), "학교폭력");

  // The full deadline applies here, so it is the stopped server and not the time that leaves the
  // refiner without an answer.
  models_.stop();
  EXPECT_EQ(refine("학교폭력"), "학교폭력");
}

}  // namespace
}  // namespace kestrowan::knowledge
