#include "knowledge/todo_extractor.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "core/op_error.h"
#include "knowledge/knowledge_test_support.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::knowledge {
namespace {

using test_support::errorOf;

using core::test_support::ScopedEnv;

// Well over the ten-character minimum, so tests using it get past the length check.
constexpr const char* kNotice =
    "# 방과후학교 자유수강권 지원\n대상 학생 명단을 3월 15일까지 교육지원청에 보고합니다.";

class TodoExtractorTest : public ai::test_support::AiFixture {
 protected:
  TodoExtractorTest() {
    secure_.publishCrypto(std::make_shared<const core::Crypto>(std::string(32, 'k')));
    // Local unless a test brings the school server up.
    peers_.online = false;
    models_.setModels({{"qwen2.5:3b"}});
  }

  // Takes the list as an argument so that a test can pass one whose saves fail; the extractor
  // keeps a reference, so the list must outlive it.
  TodoExtractor extractor(const records::TodoList& todos) {
    return TodoExtractor(TodoExtractorDeps{http_, ai_->server, ai_->router, ai_->blocking, todos, events_,
                                           std::chrono::milliseconds(1000)});
  }
  // Gives the text of the error thrown, or empty text when the run succeeded.
  std::string extract(const std::string& title, const std::string& text) {
    auto x = extractor(todos_);
    return errorOf([&] { x.ExtractTodoAndNotifyFromDoc(title, text); });
  }
  base::Json stored() { return todos_.GetTodos("all", "all"); }

  ScopedEnv no_admin_{"ADMIN_WEB_BASE_URL", std::nullopt};
  records::TodoList todos_{secure_};
};

TEST_F(TodoExtractorTest, StoresEachTaskWithItsTrimmedChecklistAndAnnouncesIt) {
  models_.answerChat(fakes::ModelAnswer::ok(
      "```json\n"
      R"([{"title":"자유수강권 대상자 보고","description":"3월 15일까지 교육지원청","checklist":["  ","제출"," 결재 "]},)"
      R"( {"title":"","description":"제목 없는 일"},)"
      R"( {"title":"안내장 배부","description":"가정통신문","checklist":null}])"
      "\n```"));
  fakes::LogLines log;
  EXPECT_EQ(extract("자유수강권 계획", kNotice), "");

  // One chat: a JSON answer is not proofread into prose.
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].model, "qwen2.5:3b");
  EXPECT_EQ(calls[0].systemText(), ai::kGuardrailSystemPrompt);
  const std::string prompt = calls[0].userText();
  EXPECT_EQ(prompt.rfind("당신은 학교 행정 및 업무 분석 AI입니다.\n제공된 [학교 지침/문서]를", 0), 0u);
  // The title and the text close the prompt, each behind its label, with nothing after the
  // document.
  EXPECT_TRUE(prompt.ends_with(std::string("[학교 지침/문서]\n제목: 자유수강권 계획\n내용:\n") + kNotice));

  const auto todos = stored();
  ASSERT_EQ(todos.size(), 2u);
  std::map<std::string, base::Json> by_title;
  // Looked up by title, so the checks do not depend on the order in which the list returns its
  // rows.
  for (const auto& t : todos) by_title[t["title"]] = t;
  const auto& first = by_title.at("자유수강권 대상자 보고");
  EXPECT_EQ(first["description"], "3월 15일까지 교육지원청");
  EXPECT_EQ(first["scope"], "school");
  EXPECT_EQ(first["priority"], 2);
  EXPECT_EQ(first["is_completed"], false);
  // The blank entry is gone and " 결재 " has lost its spaces.
  EXPECT_EQ(first["checklist"], R"([{"text":"제출","done":false},{"text":"결재","done":false}])");
  EXPECT_EQ(by_title.at("안내장 배부")["checklist"], "[]");

  const auto events = events_.events();
  // The untitled task sends no event; the others come in the order of the answer.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, kTodoExtractedEvent);
  EXPECT_EQ(base::dumpJson(events[0].second),
            R"({"title":"자유수강권 대상자 보고","description":"3월 15일까지 교육지원청","doc_title":"자유수강권 계획"})");
  EXPECT_TRUE(log.has("[TodoExtractor] Selected model: \"qwen2.5:3b\""));
  EXPECT_TRUE(log.has("[TodoExtractor] Parsed 3 todo candidates"));
  EXPECT_TRUE(log.has("[TodoExtractor] Completed extraction. Saved 2 todos."));
}

TEST_F(TodoExtractorTest, AnAnswerThatIsNoTaskListGivesOneCheckTodo) {
  // Each answer fails at a different check: prose is not JSON, an object is not an array, and a
  // numeric title is refused by textOf.
  for (const char* answer : {"문서를 읽고 담당 부서에 문의하세요.", R"({"title":"배열이 아님"})", R"([{"title": 3}])"}) {
    SCOPED_TRACE(answer);
    secure_.store()->with([](core::Connection& c) { c.exec("DELETE FROM local_todos"); });
    events_.clear();
    models_.answerChat(fakes::ModelAnswer::ok(answer));
    EXPECT_EQ(extract("학교폭력 대응 \"지침\"", kNotice), "");
    const auto todos = stored();
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0]["title"], "학교폭력 대응 \"지침\" 관련 업무 사항 점검");
    EXPECT_EQ(todos[0]["description"], "문서로부터 할 일 목록을 추출하지 못했습니다. 상세 내용을 읽고 지침을 확인하세요.");
    EXPECT_EQ(todos[0]["checklist"], "[]");
    EXPECT_EQ(events_.count(kTodoExtractedEvent), 1u);
  }
}

TEST_F(TodoExtractorTest, FailuresCarryThePagesTexts) {
  models_.answerChat(fakes::ModelAnswer::ok("[]"));
  // Nine characters with the spaces, one below the minimum.
  EXPECT_EQ(extract("짧은 글", "아홉 글자 입니다"), kTodoContentTooShort);
  EXPECT_TRUE(models_.chatCalls().empty());
  // Not even the list of installed models was asked for, since the length check comes first.
  EXPECT_TRUE(models_.peer().requests().empty());

  EXPECT_EQ(extract("빈 목록", kNotice), kTodoNoneSaved);
  models_.answerChat(fakes::ModelAnswer::ok(R"([{"title":"","checklist":["a"]}])"));
  EXPECT_EQ(extract("제목 없음", kNotice), kTodoNoneSaved);
  EXPECT_TRUE(stored().is_null());
  EXPECT_EQ(events_.count(kTodoExtractedEvent), 0u);

  // Nothing installed, no proxy: the built-in name, which the server does not know.
  models_.setModels({});
  models_.requireInstalledModels(true);
  // The server's own message follows the fixed opening text, so the page shows both.
  EXPECT_EQ(extract("모델 없음", kNotice),
            std::string(kTodoAICallFailed) + "model \"qwen2.5:1.5b\" not found, try pulling it first");
}

TEST_F(TodoExtractorTest, EverySaveFailingIsNoSuccess) {
  models_.answerChat(fakes::ModelAnswer::ok(R"([{"title":"보고","checklist":["제출"]}])"));
  core::SecureStore keyless;
  keyless.publishStore(secure_.store());
  // Shares the fixture's store but has a Crypto built without a key, which makes the save fail
  // while the model's answer is fine.
  keyless.publishCrypto(std::make_shared<const core::Crypto>());
  const records::TodoList todos(keyless);
  auto x = extractor(todos);
  EXPECT_EQ(errorOf([&] { x.ExtractTodoAndNotifyFromDoc("문서", kNotice); }), kTodoNoneSaved);
  // Read through the fixture's list over the same store, so a row written by the failed save would
  // show up here.
  EXPECT_TRUE(stored().is_null());
  EXPECT_EQ(events_.count(kTodoExtractedEvent), 0u);
}

TEST_F(TodoExtractorTest, ThroughTheCloudProxyWhenItIsReachable) {
  peers_.online = true;
  proxyAnswers(proxyText(R"([{"title":"보고서 제출","description":"교육청","checklist":["작성","결재"]}])"));
  EXPECT_EQ(extract("계획", kNotice), "");
  // The local server was asked for nothing, so the answer came from the proxy alone.
  EXPECT_TRUE(models_.chatCalls().empty());
  const auto requests = proxyRequests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = base::parseJson(requests[0].body);
  EXPECT_EQ((*body)["task_type"], "general");
  EXPECT_EQ((*body)["tier"], "standard");
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(TodoExtractorTest, ModelChoice) {
  auto x = extractor(todos_);
  struct Case {
    std::vector<std::string> installed;
    const char* chosen;
  } cases[] = {
      {{"llama3", "Qwen2.5:7b"}, "Qwen2.5:7b"},
      {{"mistral:7b", "EEVE-Korean-10.8B", "llama3"}, "EEVE-Korean-10.8B"},
      {{"llama3", "Mistral-Nemo"}, "Mistral-Nemo"},
      {{"llama3", "gemma2"}, "llama3"},
      {{}, "qwen2.5:1.5b"},
  };
  for (const auto& c : cases) {
    std::vector<fakes::FakeModel> models;
    for (const auto& n : c.installed) models.push_back({n});
    models_.setModels(models);
    EXPECT_EQ(x.selectBestModel(), c.chosen) << c.installed.size();
  }
  // A 200 whose models member is no list counts as unreadable and gives the built-in name, as does
  // the stopped server below.
  models_.answerTags(fakes::replyWith(200, R"({"models":"none"})"));
  EXPECT_EQ(x.selectBestModel(), "qwen2.5:1.5b");
  models_.stop();
  EXPECT_EQ(x.selectBestModel(), "qwen2.5:1.5b");
  peers_.online = true;
  // The cloud model is chosen although the local server is still stopped.
  EXPECT_EQ(x.selectBestModel(), "gpt-4o-mini");
}

// Also covers the partial forms: a fence never closed loses just its first line, and an answer
// with words before the fence is left whole.
TEST(CleanMarkdownJSON, RemovesOneSurroundingFence) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  [1]  ", "[1]"},
      {"```json\n[1]\n```", "[1]"},
      {"```\n[1]\n```\n", "[1]"},
      {"```json\n[1]\n```\n설명입니다", "[1]"},
      {"```[1]```", "```[1]"},
      {"```json\n[1]", "[1]"},
      {"앞말 ```json\n[1]\n```", "앞말 ```json\n[1]\n```"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanMarkdownJSON(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestrowan::knowledge
