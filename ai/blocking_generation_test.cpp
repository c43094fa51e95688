/*
 * Runs the one-shot call end to end against a fake local model server and a fake cloud proxy
 * route, and checks the returned text together with the requests that went out. Tests script the
 * fakes and the state first, call through ai_->blocking, then read what was recorded. The model
 * name picks the route: the qwen2.5 name goes to the model server, the gpt-4o names to the proxy.
 * Recorded requests and events add up within a test, so repeated calls are checked by the last
 * request or by a difference of counts.
 */
#include "ai/blocking_generation.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "ai/local_generation.h"
#include "core/op_error.h"

namespace kestrowan::ai {
namespace {

using fakes::ModelAnswer;
using fakes::ModelCall;

class BlockingGenerationTest : public test_support::AiFixture {
 protected:
  // The call's rejection text; fails the test when the call succeeds.
  std::string rejection(const std::string& model, const std::string& prompt = "p", const std::string& task = "") {
    // Only core::OpError counts as a rejection; an exception of another type leaves the helper and
    // fails the test by itself.
    try {
      const auto text = ai_->blocking.GenerateAISyncTiered(model, prompt, "standard", task);
      ADD_FAILURE() << "succeeded with " << text;
    } catch (const core::OpError& e) {
      return e.what();
    }
    // ADD_FAILURE does not leave the function, so a call that succeeded ends here, and the empty
    // text then also misses the error the test expects.
    return {};
  }
  // Answers and proofreading arrive at the same chat endpoint and differ only in how the user text
  // begins; rfind from position 0 is a prefix test.
  static bool isProofreading(const ModelCall& call) { return call.userText().rfind(kRefinePromptHead, 0) == 0; }
};

// Each proofreading pass appends one banned word, so the two "***." at the end of the result prove
// two passes and a filter after them. The "***" in the middle comes from the first answer.
TEST_F(BlockingGenerationTest, LocalAnswerIsFilteredProofreadTwiceAndFilteredAgain) {
  models_.onChat([](const ModelCall& call) {
    if (!isProofreading(call)) return ModelAnswer::ok("성실하지만 가끔 지랄을 함");
    // Proofreading echoes the text with a fix, and slips in a word the filter must catch.
    const std::string text = call.userText().substr(std::string(kRefinePromptHead).size() + 2);
    // The blanks around the text must be gone before the next pass and at the end, or the expected
    // single spaces would not match.
    return ModelAnswer::ok(" " + text + " 병신. ");
  });
  const auto answer = ai_->blocking.GenerateAISyncTiered("qwen2.5:1.5b", "행동특성을 써 주세요", "standard", "student_record");
  EXPECT_EQ(answer, "성실하지만 가끔 ***을 함 ***. ***.");

  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 3u);
  // Compared as text, so the order of the keys counts too: here role stands before content, while
  // the proxy's body has content first.
  EXPECT_EQ(base::dumpJson(calls[0].body),
            std::string(R"({"model":"qwen2.5:1.5b","messages":[{"role":"system","content":")") +
                kGuardrailSystemPrompt +
                R"("},{"role":"user","content":"행동특성을 써 주세요"}],"stream":false,)"
                R"("options":{"num_ctx":4096,"num_predict":2048,"temperature":0.6,"top_k":20,"top_p":0.5}})");
  // Bytes, not characters: 84 Hangul syllables of three bytes make 252, and 34 ASCII bytes bring
  // it to 286. The comparison above uses the constant itself and would not notice an edit to it.
  EXPECT_EQ(std::string(kGuardrailSystemPrompt).size(), 286u);
  // The first pass proofreads the filtered answer.
  EXPECT_EQ(calls[1].userText(), refinePrompt("성실하지만 가끔 ***을 함"));
  // A proofreading pass carries no guardrail message, only the user text.
  EXPECT_TRUE(calls[1].systemText().empty());
  EXPECT_TRUE(proxyRequests().empty());
}

// Another pass of the model could change a quote or a bracket and leave the array unreadable, so
// the text must come back byte for byte after a single chat call.
TEST_F(BlockingGenerationTest, DataAnswersOfALocalModelAreNotProofread) {
  const std::string todos = R"([{"title":"보고서 제출","description":"기한 내","checklist":["결재","제출"]}])";
  models_.answerChat(ModelAnswer::ok(todos));
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("qwen2.5:1.5b", "JSON 배열로만 응답", "standard", "general"), todos);
  EXPECT_EQ(models_.chatCalls().size(), 1u);
}

// An error text in the reply wins over the status; a body without a readable one, such as a
// gateway's HTML page, gives the status line instead. An empty content and a missing one end in
// the same rejection, although replyText tells them apart.
TEST_F(BlockingGenerationTest, LocalFailuresRejectWithTheTextsThePagesLookFor) {
  struct Case {
    const char* what;
    ModelAnswer answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"404 without an error text", ModelAnswer::raw(404, ""), "AI 서버 HTTP 404"},
      {"502 from a gateway", ModelAnswer::raw(502, "<html>Bad Gateway</html>"), "AI 서버 HTTP 502"},
      {"the server's own error text", ModelAnswer::failure(500, "model requires more system memory"),
       "model requires more system memory"},
      {"an empty content", ModelAnswer::ok(""), kUnknownReplyFormat},
      {"an object without text", ModelAnswer::raw(200, R"({"done":true})"), kUnknownReplyFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    models_.answerChat(c.answer);
    EXPECT_EQ(rejection("qwen2.5:1.5b"), c.error);
  }
  // Status 200 does not make the body acceptable. Only the prefix is compared, since the reason
  // after it is the reader's own wording.
  models_.answerChat(ModelAnswer::raw(200, "<html>oops</html>"));
  EXPECT_EQ(rejection("qwen2.5:1.5b").rfind("JSON 파싱 오류: ", 0), 0u);
  // Local failures are never quota failures.
  models_.answerChat(ModelAnswer::failure(429, "QUOTA"));
  // This answer meets both conditions of isQuotaFailure, the status and the word, so the zero
  // count below shows that the local route raises no quota event.
  EXPECT_EQ(rejection("qwen2.5:1.5b"), "QUOTA");
  EXPECT_EQ(events_.count(kQuotaEvent), 0u);
}

// The prefix is Korean, so "connect" and "refused" have to come from the detail after it. The rest
// of that detail is left open.
TEST_F(BlockingGenerationTest, RefusedConnectionNamesConnectAndRefused) {
  models_.stop();
  const auto error = rejection("qwen2.5:1.5b");
  EXPECT_EQ(error.rfind(kConnectFailedPrefix, 0), 0u) << error;
  EXPECT_NE(error.find("connect"), std::string::npos) << error;
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

// The answer takes 2000 ms against a limit of 200 ms, so the deadline ends the call well before
// the answer is due.
TEST_F(BlockingGenerationTest, SilentServerEndsAtTheDeadline) {
  auto slow = ModelAnswer::ok("late");
  slow.delay = std::chrono::milliseconds(2000);
  models_.answerChat(slow);
  auto o = options();
  o.blocking_timeout = std::chrono::milliseconds(200);
  // BlockingGeneration takes its timeout at construction, so a shorter one needs the services
  // built again over the same fixture objects.
  ai_ = std::make_unique<AiServices>(AiDeps{state_, mode_, settings_, secure_, events_, http_, peers_}, o);
  const auto error = rejection("qwen2.5:1.5b");
  EXPECT_EQ(error.rfind(kConnectFailedPrefix, 0), 0u) << error;
  EXPECT_NE(error.find("deadline"), std::string::npos) << error;
}

// Two rules meet here. The text "forbidden" with 403 becomes the school server message, while
// another 403 text passes through. A quota failure needs either status 429, even with an empty
// body, or the word quota in the text, even with status 400 or 500.
TEST_F(BlockingGenerationTest, CloudFailures) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string error;
    bool quota;
  };
  const std::vector<Case> cases = {
      {"forbidden", 403, R"({"error":"forbidden"})", kSchoolServerForbidden, false},
      {"403 with another text", 403, R"({"error":"no"})", "no", false},
      {"429 with a text", 429, R"({"error":"일일 한도 초과"})", "일일 한도 초과", true},
      {"429 without a text", 429, "", "AI 서버 HTTP 429", true},
      {"quota named in any case", 400, R"({"error":"Daily Quota reached"})", "Daily Quota reached", true},
      {"QUOTA_EXCEEDED", 500, R"({"error":"QUOTA_EXCEEDED"})", "QUOTA_EXCEEDED", true},
      {"502", 502, "Bad Gateway", "AI 서버 HTTP 502", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Events from earlier cases stay recorded, so each case is judged by what it adds: one for a
    // quota failure, none otherwise.
    const size_t before = events_.count(kQuotaEvent);
    fakes::FakeReply reply;
    reply.status = c.status;
    reply.body = c.body;
    proxyAnswers(reply);
    EXPECT_EQ(rejection("gpt-4o-mini"), c.error);
    EXPECT_EQ(events_.count(kQuotaEvent) - before, c.quota ? 1u : 0u);
  }
  // The counts above look at one event name only; this loop shows that the 403 and 502 cases
  // raised nothing under another name.
  for (const auto& [name, payload] : events_.events()) {
    EXPECT_EQ(name, kQuotaEvent);
    EXPECT_EQ(payload, kQuotaEventPayload);
  }
  // Nothing went to the local model: a blocking call never falls back on a quota failure.
  EXPECT_TRUE(models_.chatCalls().empty());
}

// The fake proxy echoes the masked prompt, so getting the original prompt back proves both
// directions: names replaced on the way out and put back on the way in, even where a placeholder
// was altered.
TEST_F(BlockingGenerationTest, CloudNamesAreMaskedEverywhereAndRestored) {
  addStudent("김민수");
  addStudent("이서연");
  addStudent("최하은", false);
  school_.route("POST", "/api/ai/proxy/chat", [](const fakes::RecordedRequest& req) {
    const auto body = base::Json::parse(req.body);
    // Message 0 is the guardrail and message 1 the caller's text. The replace below needs a
    // placeholder to be there: without masking, find gives npos and replace throws.
    std::string user = body["messages"][1]["content"];
    // The answer repeats the placeholders it was given, one with a blank inside, and more
    // objects follow the first.
    user.replace(user.find("[학생"), std::string("[학생").size(), "[ 학생");
    fakes::FakeReply reply;
    // The second object must not reach the result, since a blocking call reads only the first one
    // of a body.
    reply.body = base::dumpJson(base::Json{{"message", {{"content", user + " 모두 성실함."}}}}) + "\n" +
                 base::dumpJson(base::Json{{"message", {{"content", "무시"}}}});
    return reply;
  });
  state_.setSchoolCode("S100");
  state_.setAuthToken("school-token");
  const std::string prompt = "이서연과 김민수, 최하은의 관계";
  // The empty tier passed here goes out as "standard", which is checked below.
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o", prompt, "", "student_record"), prompt + " 모두 성실함.");

  const auto sent = proxyRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer school-token");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  const auto body = base::Json::parse(sent[0].body);
  // The roster's order numbers the names; inactive students keep theirs.
  const std::string user = body["messages"][1]["content"];
  // Either numbering is accepted, but the two active names must get different numbers, and the
  // particle after each name stays in place.
  EXPECT_TRUE(user == "[학생1]과 [학생2], 최하은의 관계" || user == "[학생2]과 [학생1], 최하은의 관계") << user;
  EXPECT_EQ(body["messages"][0]["content"], kGuardrailSystemPrompt);
  // The whole body is searched, not just the user message, so a name that slipped into another
  // field would fail as well.
  EXPECT_EQ(base::dumpJson(body).find("김민수"), std::string::npos);
  EXPECT_EQ(body["school_code"], "S100");
  EXPECT_EQ(body["tier"], "standard");
  EXPECT_EQ(body["task_type"], "student_record");
  // Cloud answers are not proofread.
  EXPECT_TRUE(models_.chatCalls().empty());
}

// A student whose name is a word of the program's own guardrail text ("교육") must neither alter
// that text nor take a number without being in the prompt.
TEST_F(BlockingGenerationTest, OnlyTheCallersTextIsMaskedNeverTheGuardrail) {
  // Both names occur inside guardrail words. If names missing from the prompt took numbers, 김민수
  // could go out as [학생2] or [학생3], and the [학생1] in the answer would be restored to somebody
  // else.
  addStudent("교육");
  addStudent("도덕");
  addStudent("김민수");
  proxyAnswers(proxyText("[학생1] 잘함"));
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o", "김민수 평가", "", "student_record"), "김민수 잘함");
  auto body = base::Json::parse(proxyRequests().back().body);
  EXPECT_EQ(body["messages"][0]["content"], kGuardrailSystemPrompt);
  EXPECT_EQ(body["messages"][1]["content"], "[학생1] 평가");

  // Named in the prompt, the same student is masked there alone.
  school_.route("POST", "/api/ai/proxy/chat", [](const fakes::RecordedRequest& req) {
    fakes::FakeReply reply;
    reply.body = base::dumpJson(
        base::Json{{"message", {{"content", base::Json::parse(req.body)["messages"][1]["content"]}}}});
    return reply;
  });
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o", "교육 김민수", "", "counsel_opinion"), "교육 김민수");
  body = base::Json::parse(proxyRequests().back().body);
  // Only the user message is searched, because the guardrail rightly contains this word.
  EXPECT_EQ(body["messages"][1]["content"].get<std::string>().find("교육"), std::string::npos);
  EXPECT_EQ(body["messages"][0]["content"], kGuardrailSystemPrompt);
  EXPECT_EQ(base::dumpJson(body["messages"][1]).find("김민수"), std::string::npos);
}

// An answer that is not JSON is refused without the parser's prefix or a slice of the answer,
// which may hold a student's name, reaching the page's toast.
TEST_F(BlockingGenerationTest, JsonParseErrorCarriesNoSliceOfTheAnswer) {
  // In the first body the added brace falls inside the open string, so the object never closes. In
  // the other two the first brace closes the object and the parser refuses what is inside; the
  // added brace is left unread.
  for (const std::string& body : {std::string(R"({"message":{"content":"김민수 학생은 010-1234)"),
                                 std::string(R"({"message": 김민수})"), std::string(R"({"김민수" 1})")}) {
    SCOPED_TRACE(body);
    models_.answerChat(ModelAnswer::raw(200, body + "}"));
    const std::string error = rejection("qwen2.5:1.5b");
    EXPECT_EQ(error.rfind("JSON 파싱 오류: ", 0), 0u) << error;
    // Longer than the prefix alone, so a reason must still follow it once the slice is left out.
    EXPECT_GT(error.size(), std::string("JSON 파싱 오류: ").size());
    EXPECT_EQ(error.find("김민수"), std::string::npos) << error;
    EXPECT_EQ(error.find("010"), std::string::npos) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

// A placeholder is restored only if this call masked a name. Restoring from the roster would turn
// the literal [학생1] into 김민수 in both answers.
TEST_F(BlockingGenerationTest, NonPersonalTasksAndUnknownNamesGoUnchanged) {
  addStudent("김민수");
  proxyAnswers(proxyText("[학생1] 표기 그대로"));
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o-mini", "김민수 안내문", "premium", "official_doc"),
            "[학생1] 표기 그대로");
  EXPECT_EQ(base::Json::parse(proxyRequests().back().body)["messages"][1]["content"], "김민수 안내문");
  // A personal-data task whose prompt names nobody: sent as it is, nothing restored.
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o-mini", "일반 문장", "", "student_record"), "[학생1] 표기 그대로");
  EXPECT_EQ(base::Json::parse(proxyRequests().back().body)["messages"][1]["content"], "일반 문장");
}

TEST_F(BlockingGenerationTest, GenerateAISyncSendsStandardTierAndNoTaskType) {
  proxyAnswers(proxyText("답"));
  EXPECT_EQ(ai_->blocking.GenerateAISync("gpt-4o-mini", "질문"), "답");
  // The body has no task_type key at all, whereas the unset school code is still sent as an empty
  // text.
  EXPECT_EQ(proxyRequests().back().body,
            std::string(R"({"messages":[{"content":")") + kGuardrailSystemPrompt +
                R"(","role":"system"},{"content":"질문","role":"user"}],"num_predict":2048,"school_code":"","tier":"standard"})");
}

// The proxy's flag overrides the text it sends along. Three local calls are one answer and two
// proofreading passes, so the fallback is treated like a directly chosen local model.
TEST_F(BlockingGenerationTest, CloudAskingForLocalRunsTheFallbackModelOnTheUnmaskedPrompt) {
  addStudent("김민수");
  models_.setModels({{"llama3", 1, ""}, {"qwen2.5:7b", 2, ""}});
  fakes::FakeReply fallback;
  fallback.body = R"({"should_fallback_local": true, "message": {"content": "클라우드 답"}})";
  proxyAnswers(fallback);
  models_.onChat([](const ModelCall& call) {
    return ModelAnswer::ok(isProofreading(call) ? "교정된 로컬 답" : "로컬 답");
  });
  EXPECT_EQ(ai_->blocking.GenerateAISyncTiered("gpt-4o", "김민수 평가", "premium", "student_evaluation"), "교정된 로컬 답");
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 3u);
  // The fallback picks this model although llama3 is listed first.
  EXPECT_EQ(calls[0].model, "qwen2.5:7b");
  // The prompt stays on the local server here, so the real name is used instead of the placeholder
  // sent to the proxy.
  EXPECT_EQ(calls[0].userText(), "김민수 평가");
}

// Personal mode with an empty base address fails while the request is being built, so nothing may
// reach the proxy.
TEST_F(BlockingGenerationTest, CloudRequestThatCannotBeBuiltIsReported) {
  state_.setModeAndBase(core::kModePersonal, "");
  const auto error = rejection("gpt-4o-mini");
  EXPECT_EQ(error, std::string("request creation error: ") + kPersonalSignInNeeded);
  EXPECT_TRUE(proxyRequests().empty());
}

}  // namespace
}  // namespace kestrowan::ai
