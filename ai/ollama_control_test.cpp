/*
 * Runs OllamaControl against a fake process object and a fake model server, and compares whole
 * statuses as JSON with sorted keys. The fixture replaces the sleep function by a recorder, so
 * polling takes no real time, and its hook can bring the server up at a chosen wait. The tests
 * steer each outcome by setting fields of the fake process and by stopping or starting the fake
 * server between calls. The last ones check model choice, answer cleaning and the keyword request.
 */
#include "ai/ollama_control.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"

namespace kestrowan::ai {
namespace {

// Stands in for the executable and its processes; counts what was asked of it.
class FakeProcess : public platform::ModelServerProcess {
 public:
  std::string onPath() override { return on_path; }
  std::string find(bool short_list) override {
    last_short_list = short_list;
    // on_path wins; installed_at alone models an executable that find discovers although it is not
    // on the PATH.
    return on_path.empty() ? installed_at : on_path;
  }
  base::ProcessResult install() override {
    ++installs;
    return install_result;
  }
  std::string startServe(const std::string& path) override {
    // Recorded before the result is known, so a start that fails is listed as well.
    started.push_back(path);
    if (on_start) on_start();
    return start_failure;
  }
  base::ProcessResult pull(const std::string& path, const std::string& model) override {
    // Path and model are joined by a blank, which lets a test compare the whole call as one
    // string.
    pulls.push_back(path + " " + model);
    return pull_result;
  }
  void stopAll() override {
    ++stops;
    if (on_stop) on_stop();
  }

  std::string on_path;
  std::string installed_at;
  base::ProcessResult install_result;
  base::ProcessResult pull_result;
  std::string start_failure;
  std::function<void()> on_start;
  std::function<void()> on_stop;
  bool last_short_list = false;
  int installs = 0;
  int stops = 0;
  std::vector<std::string> started;
  std::vector<std::string> pulls;
};

// A process that ran and ended with this code. The error text stays empty, unlike the result of a
// command that could not be started.
base::ProcessResult exited(int code, std::string out = "") {
  base::ProcessResult r;
  r.exit_code = code;
  r.out = std::move(out);
  return r;
}

// Rebuilds the services of the base fixture around process_ and the recorded sleep. The process
// succeeds by default but is found nowhere, so a test that needs an executable sets a path first.
class OllamaControlTest : public test_support::AiFixture {
 protected:
  OllamaControlTest() {
    process_.install_result = exited(0);
    process_.pull_result = exited(0);
    sleeps_ = std::make_shared<std::vector<std::chrono::milliseconds>>();
    reset();
  }
  void reset() {
    auto o = options();
    o.model_server_process = &process_;
    // The wait is stored before on_sleep runs, so the hook receives the number of waits so far,
    // counting from 1.
    o.ollama.sleep = [s = sleeps_, this](std::chrono::milliseconds d) {
      s->push_back(d);
      if (on_sleep) on_sleep(s->size());
    };
    // Destroys the old services before new ones are built on the same references; assigning the
    // new pointer alone would let both exist for a moment.
    ai_.reset();
    ai_ = std::make_unique<AiServices>(AiDeps{state_, mode_, settings_, secure_, events_, http_, peers_}, o);
  }
  OllamaControl& ollama() { return ai_->ollama; }
  // Counts requests that reached the fake server, which shows whether a method asked it at all.
  size_t tagReads() const { return models_.peer().count("GET", "/api/tags"); }
  std::string setting(const char* key) const { return settings_.getAppSetting(key); }

  FakeProcess process_;
  std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps_;
  std::function<void(size_t)> on_sleep;
};

// Keys in sorted order, whatever order the record writes them in.
template <typename T>
std::string statusJson(const T& record) {
  return nlohmann::json::parse(base::Json(record).dump()).dump();
}

TEST_F(OllamaControlTest, CheckWithoutAnExecutableNeverAsksTheServer) {
  EXPECT_EQ(statusJson(ollama().CheckOllama()), R"({"installed":false,"running":false})");
  // Zero requests prove that the missing executable ended the check, not a server that was down.
  EXPECT_EQ(tagReads(), 0u);

  process_.installed_at = "/opt/Ollama/ollama.exe";
  EXPECT_EQ(statusJson(ollama().CheckOllama()), R"({"installed":true,"path":"/opt/Ollama/ollama.exe","running":true})");
  // First a reply with a status other than 200, then no reply at all: both read as not running,
  // while the executable is still found.
  fakes::FakeReply down;
  down.status = 503;
  models_.answerTags(down);
  EXPECT_FALSE(ollama().CheckOllama().running);
  models_.stop();
  EXPECT_FALSE(ollama().CheckOllama().running);
}

TEST_F(OllamaControlTest, InstallOutcomes) {
  process_.on_path = "/usr/bin/ollama";
  EXPECT_EQ(statusJson(ollama().InstallOllama()), R"({"error":"이미 설치되어 있습니다","installed":true,"running":false})");
  EXPECT_EQ(process_.installs, 0);

  process_.on_path.clear();
  // A command that never started: its error text is used in place of an exit status. The output is
  // empty, yet the line break before it is still added, so the expected message ends in one.
  base::ProcessResult missing;
  missing.error = "exec: \"winget\": executable file not found in $PATH";
  process_.install_result = missing;
  EXPECT_EQ(ollama().InstallOllama().error, "설치 실패: exec: \"winget\": executable file not found in $PATH\n");
  process_.install_result = exited(3, "no source");
  EXPECT_EQ(ollama().InstallOllama().error, "설치 실패: exit status 3\nno source");

  // Exit code 0 with both paths empty: the installer succeeded, but the search afterwards finds
  // nothing.
  process_.install_result = exited(0);
  const auto not_found = ollama().InstallOllama();
  EXPECT_FALSE(not_found.installed);
  EXPECT_EQ(not_found.error, "설치 완료. 앱을 재시작해주세요.");
  process_.installed_at = "/p/ollama.exe";
  EXPECT_EQ(statusJson(ollama().InstallOllama()), R"({"installed":true,"path":"/p/ollama.exe","running":false})");
}

TEST_F(OllamaControlTest, StartPollsUntilTheServerAnswers) {
  // Already answering: nothing is started.
  EXPECT_EQ(statusJson(ollama().StartOllama()), R"({"installed":true,"running":true})");
  // No path was recorded, so the answering server ended the call before startServe.
  EXPECT_TRUE(process_.started.empty());

  models_.stop();
  EXPECT_EQ(ollama().StartOllama().error, "Ollama가 설치되어 있지 않습니다");

  process_.installed_at = "/p/ollama.exe";
  process_.start_failure = "permission denied";
  EXPECT_EQ(statusJson(ollama().StartOllama()),
            R"({"error":"Ollama 시작 실패: permission denied","installed":true,"running":false})");

  // Comes up after the third wait.
  process_.start_failure.clear();
  // The earlier calls all returned before polling, so the count starts at 1 here. The server comes
  // up during the third wait and the check right after it succeeds, which gives exactly three
  // sleeps.
  on_sleep = [this](size_t n) {
    if (n == 3) models_.start();
  };
  EXPECT_EQ(statusJson(ollama().StartOllama()), R"({"installed":true,"path":"/p/ollama.exe","running":true})");
  EXPECT_EQ(sleeps_->size(), 3u);
  EXPECT_EQ(sleeps_->front(), std::chrono::milliseconds(500));

  // Never answers: thirty polls, then gives up.
  models_.stop();
  sleeps_->clear();
  // Must be removed: the list was just cleared, so the third wait would count as 3 again and
  // restart the server.
  on_sleep = nullptr;
  EXPECT_EQ(ollama().StartOllama().error, "Ollama가 시작되었지만 응답하지 않습니다");
  EXPECT_EQ(sleeps_->size(), 30u);
}

TEST_F(OllamaControlTest, StopReportsWhetherTheServerStillAnswers) {
  EXPECT_EQ(statusJson(ollama().StopOllama()), R"({"error":"Ollama 중지에 실패했습니다","installed":true,"running":true})");
  fakes::FakeReply broken;
  broken.status = 500;
  models_.answerTags(broken);
  EXPECT_TRUE(ollama().StopOllama().running);  // any answer counts as still running
  // The server goes down inside stopAll, before the request that looks for it, so that request
  // gets no reply.
  process_.on_stop = [this] { models_.stop(); };
  EXPECT_EQ(statusJson(ollama().StopOllama()), R"({"installed":true,"running":false})");
  EXPECT_EQ(process_.stops, 3);
}

TEST_F(OllamaControlTest, DeleteAndPullMakeTheCacheStale) {
  models_.setModels({{"qwen2.5:1.5b", 10}, {"mistral", 20}});
  // Reading the list also stores the current month. Without this call the setting could be empty
  // from the start, and the later checks for "" would prove nothing.
  EXPECT_EQ(ai_->local_models.GetLocalModels().size(), 2u);
  EXPECT_EQ(setting(kTagsCacheMonthKey), test_support::kFixedMonth);

  EXPECT_TRUE(ollama().DeleteLocalModel("mistral"));
  EXPECT_EQ(setting(kTagsCacheMonthKey), "");
  // The stale cache forces a new request, so the deleted model is gone from the list, and the
  // month is stored again.
  EXPECT_EQ(ai_->local_models.GetLocalModels(), (std::vector<std::string>{"qwen2.5:1.5b"}));

  // Unknown to the server (404): still true, still stale.
  EXPECT_TRUE(ollama().DeleteLocalModel("nope"));
  EXPECT_EQ(setting(kTagsCacheMonthKey), "");

  // No reply: false, cache untouched.
  EXPECT_EQ(ai_->local_models.GetLocalModels().size(), 1u);
  models_.stop();
  EXPECT_FALSE(ollama().DeleteLocalModel("qwen2.5:1.5b"));
  EXPECT_EQ(setting(kTagsCacheMonthKey), test_support::kFixedMonth);

  // Pull: the shorter lookup; the name passed as one argument.
  EXPECT_EQ(statusJson(ollama().PullModel("qwen2.5:7b")),
            R"({"error":"Ollama가 설치되어 있지 않습니다","model":"","success":false})");
  // The fake server is still stopped here. PullModel goes through the process object, so the
  // download cases do not need it.
  process_.installed_at = "/p/ollama.exe";
  process_.pull_result = exited(1, "pulling manifest\nError: file does not exist");
  EXPECT_EQ(ollama().PullModel("missing:latest").error,
            "모델 다운로드 실패: exit status 1\npulling manifest\nError: file does not exist");
  EXPECT_TRUE(process_.last_short_list);
  // The failed pull kept the month; the successful one below clears it.
  EXPECT_EQ(setting(kTagsCacheMonthKey), test_support::kFixedMonth);
  process_.pull_result = exited(0);
  EXPECT_EQ(statusJson(ollama().PullModel("qwen2.5:7b")), R"({"model":"qwen2.5:7b","success":true})");
  EXPECT_EQ(setting(kTagsCacheMonthKey), "");
  EXPECT_EQ(process_.pulls.back(), "/p/ollama.exe qwen2.5:7b");
}

// A name that could read as an option, or that no tag can hold, never reaches the command or the
// server: "--help" would run the help, which ends well and reads as a finished download.
TEST_F(OllamaControlTest, NamesOutsideAModelTagAreRefusedBeforeAnythingRuns) {
  // With an executable present, a failed pull can come only from the name, not from "not
  // installed".
  process_.installed_at = "/p/ollama.exe";
  // Covers a leading dash, an empty name, a blank, a semicolon, Hangul, a line break, and a valid
  // tag with an option appended.
  const char* refused[] = {"-h", "--help", "-", "", "qwen 2.5", "a;b", "모델", "x\n", "qwen2.5:7b --insecure"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const PullModelResult result = ollama().PullModel(name);
    EXPECT_FALSE(result.success);
    // rfind with position 0 matches only at the start, so this asks whether the error begins with
    // the prefix.
    EXPECT_EQ(result.error.rfind("모델 다운로드 실패: ", 0), 0u) << result.error;
    EXPECT_GT(result.error.size(), std::string("모델 다운로드 실패: ").size()) << "a cause follows";
    EXPECT_FALSE(ollama().DeleteLocalModel(name));
    EXPECT_EQ(models_.peer().count("DELETE", "/api/delete"), 0u);
  }
  EXPECT_TRUE(process_.pulls.empty());
  // The accepted names use slash, colon, dot, dash, underscore and capitals, so a stricter name
  // check would fail here.
  for (const char* name : {"qwen2.5:7b", "library/llama3.1:8b-instruct_q4_K_M", "EEVE-Korean-10.8B"}) {
    EXPECT_TRUE(ollama().PullModel(name).success) << name;
  }
  EXPECT_EQ(process_.pulls.size(), 3u);
}

TEST(KeywordModel, PrefersKnownKoreanCapableFamilies) {
  EXPECT_EQ(pickKeywordModel({}), "");
  // Passing over exaone ignores letter case, whereas the preferred families are matched as
  // written. When every name contains exaone, the first is used rather than none.
  EXPECT_EQ(pickKeywordModel({"EXAONE3.5:7b", "llama3"}), "llama3");
  EXPECT_EQ(pickKeywordModel({"exaone", "EXAONE:2"}), "exaone");
  EXPECT_EQ(pickKeywordModel({"llama3", "mistral", "qwen2.5:7b"}), "mistral");
  EXPECT_EQ(pickKeywordModel({"llama3", "Qwen2.5:7b"}), "llama3");  // exact case
}

TEST(KeywordAnswer, CleansOrRefusesTheAnswer) {
  struct Case {
    std::string answer;
    std::optional<std::string> expected;
  };
  // substr(3) cuts one whole syllable, which leaves 48 bytes. The pair thus lies on both sides of
  // the 50-byte limit without splitting a character.
  const std::string seventeen = "가가가가가가가가가가가가가가가가가";  // 51 bytes
  const std::vector<Case> cases = {
      {"  수학, 평가 \n", "수학  평가"},
      {"\"상담\" '기록'", "상담 기록"},
      {"   ", std::nullopt},
      {seventeen, std::nullopt},
      {seventeen.substr(3), seventeen.substr(3)},  // 48 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(cleanKeywordAnswer(c.answer), c.expected) << c.answer;
}

TEST_F(OllamaControlTest, KeywordsFromTheLocalModelOrTheQueryBack) {
  const std::string query = "3학년 2반 수학 평가 결과 찾아줘";
  EXPECT_EQ(ollama().ExtractKeywordsLocalAI(query), query);  // no model
  // With no model to choose, the method returns before it sends a generate request.
  EXPECT_TRUE(models_.generateCalls().empty());

  // exaone stands first in the list, so the model seen in the request shows that the preference
  // was applied.
  models_.setModels({{"exaone:7b", 1}, {"qwen2.5:1.5b", 1}});
  auto answer = fakes::ModelAnswer::ok("수학, 평가");
  // Puts the text into the field that ExtractKeywordsLocalAI reads from the reply.
  answer.field = "response";
  models_.answerGenerate(answer);
  EXPECT_EQ(ollama().ExtractKeywordsLocalAI(query), "수학  평가");
  const auto call = models_.generateCalls().back();
  EXPECT_EQ(call.model, "qwen2.5:1.5b");
  EXPECT_FALSE(call.stream);
  EXPECT_EQ(call.body["options"]["temperature"], 0.1);
  EXPECT_EQ(call.prompt,
            "다음 문장에서 검색에 사용될 핵심 명사 단어 2~3개만 추출해. 오직 띄어쓰기로 구분된 단어들만 출력해. "
            "부가 설명 금지.\n문장: " + query);

  // Three ways to fail, each giving the query back unchanged: a status other than 200, valid JSON
  // whose response is a number, and no reply at all.
  models_.answerGenerate(fakes::ModelAnswer::failure(500, "boom"));
  EXPECT_EQ(ollama().ExtractKeywordsLocalAI(query), query);
  models_.answerGenerate(fakes::ModelAnswer::raw(200, R"({"response": 5})"));
  EXPECT_EQ(ollama().ExtractKeywordsLocalAI(query), query);
  models_.stop();
  EXPECT_EQ(ollama().ExtractKeywordsLocalAI(query), query);
}

}  // namespace
}  // namespace kestrowan::ai
