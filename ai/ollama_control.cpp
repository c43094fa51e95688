/*
 * Drives the local model server through two channels: the process object finds, installs, starts,
 * stops and pulls, while HTTP requests tell whether the server answers, delete models and generate
 * keywords. Failures end up in the returned status, a false, or the unchanged query. Deleting and
 * pulling share one piece of state with the model list, the month stored under kTagsCacheMonthKey,
 * which they blank so that the list is fetched again.
 */
#include "ai/ollama_control.h"

#include <thread>

#include "ai/model_name.h"
#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

constexpr const char* kNotInstalled = "Ollama가 설치되어 있지 않습니다";
constexpr const char* kPullFailed = "모델 다운로드 실패: ";
constexpr const char* kKeywordInstruction =
    "다음 문장에서 검색에 사용될 핵심 명사 단어 2~3개만 추출해. 오직 띄어쓰기로 구분된 단어들만 출력해. 부가 설명 금지.";
// Counted in bytes, not characters: a Hangul syllable takes three in UTF-8, so 16 of them (48
// bytes) fit and 17 (51) do not.
constexpr size_t kKeywordAnswerMaxBytes = 50;

// The failure's text of a run that did not succeed.
std::string runFailure(const base::ProcessResult& r) {
  // Asked first, because a process that never started has no exit code to report. A timeout and a
  // negative code share one text; an exit code of 3 gives "exit status 3".
  if (!r.started()) return r.error;
  if (r.timed_out || r.exit_code < 0) return "signal: killed";
  return "exit status " + std::to_string(r.exit_code);
}

}  // namespace

OllamaControl::OllamaControl(base::HttpClient& http, const LocalModelServer& server, const core::AppSettings& settings,
                             LocalModels& models, platform::ModelServerProcess& process, OllamaControlOptions options)
    : http_(http), server_(server), settings_(settings), models_(models), process_(process), options_(std::move(options)) {}

bool OllamaControl::answers200(std::chrono::milliseconds timeout) {
  const auto r = http_.get(server_.url(kPathTags), timeout);
  return r.ok() && r.status == 200;
}

void OllamaControl::sleep(std::chrono::milliseconds d) {
  if (options_.sleep) {
    options_.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

// An empty month matches no real one, so the stored model list no longer counts as current. The
// outcome of the write is ignored and does not change what the caller reports.
void OllamaControl::makeCacheStale() { (void)settings_.setAppSetting(kTagsCacheMonthKey, ""); }

OllamaStatus OllamaControl::CheckOllama() {
  OllamaStatus s;
  s.path = process_.find();
  // Without an executable the server is not asked, so installed and running both stay false.
  if (s.path.empty()) return s;
  s.installed = true;
  s.running = answers200(options_.check_timeout);
  return s;
}

OllamaStatus OllamaControl::InstallOllama() {
  OllamaStatus s;
  // Looks at onPath alone, so an executable that only find would report does not stop the
  // installer from running.
  if (!process_.onPath().empty()) {
    s.installed = true;
    s.error = "이미 설치되어 있습니다";
    return s;
  }
  const auto run = process_.install();
  if (!run.success()) {
    s.error = "설치 실패: " + runFailure(run) + "\n" + run.out;
    return s;
  }
  // The installer can succeed while the executable is still not found. Then installed stays false
  // and the text asks for a restart of the app.
  s.path = process_.find();
  if (s.path.empty()) {
    s.error = "설치 완료. 앱을 재시작해주세요.";
    return s;
  }
  s.installed = true;
  return s;
}

OllamaStatus OllamaControl::StartOllama() {
  OllamaStatus s;
  // A server that already answers counts as installed without a search, so path stays empty and no
  // second process is started.
  if (answers200(options_.check_timeout)) {
    s.installed = s.running = true;
    return s;
  }
  const std::string path = process_.find();
  if (path.empty()) {
    s.error = kNotInstalled;
    return s;
  }
  s.installed = true;
  // startServe reports success by an empty string; anything else is the cause and ends the attempt
  // before polling.
  if (const std::string failure = process_.startServe(path); !failure.empty()) {
    s.error = "Ollama 시작 실패: " + failure;
    return s;
  }
  // Sleeps before each check. With the default options this waits 30 times 500 ms, 15 seconds,
  // plus up to 3 seconds per check when requests run into their timeout.
  for (int i = 0; i < options_.start_polls; ++i) {
    sleep(options_.poll_interval);
    if (answers200(options_.check_timeout)) {
      s.running = true;
      s.path = path;
      return s;
    }
  }
  s.error = "Ollama가 시작되었지만 응답하지 않습니다";
  return s;
}

OllamaStatus OllamaControl::StopOllama() {
  process_.stopAll();
  sleep(options_.poll_interval);
  OllamaStatus s;
  s.installed = true;
  // Tests for a reply of any status, unlike answers200: a server that returns 500 is still
  // running. stopAll returns nothing, so this request alone decides the outcome.
  if (http_.get(server_.url(kPathTags), options_.after_stop_timeout).ok()) {
    s.running = true;
    s.error = "Ollama 중지에 실패했습니다";
  }
  return s;
}

bool OllamaControl::DeleteLocalModel(const std::string& modelName) {
  if (modelNameProblem(modelName)) return false;
  base::HttpRequest req;
  req.method = "DELETE";
  req.url = server_.url(kPathDelete);
  req.headers = {{"Content-Type", "application/json"}};
  req.body = base::dumpJson(base::Json{{"name", modelName}});
  req.timeout = options_.delete_timeout;
  const auto r = http_.send(req);
  if (!r.ok()) return false;
  // Runs before the status is judged, so a reply such as 500 returns false but still makes the
  // list stale. A 404 counts as success, since the model is not there either way.
  makeCacheStale();
  return r.status == 200 || r.status == 404;
}

PullModelResult OllamaControl::PullModel(const std::string& modelName) {
  PullModelResult result;
  // "-h" or "--help" would run the command's help, which ends well and reads as a download.
  if (const auto problem = modelNameProblem(modelName)) {
    result.error = kPullFailed + *problem;
    return result;
  }
  const std::string path = process_.find(/*short_list=*/true);
  if (path.empty()) {
    result.error = kNotInstalled;
    return result;
  }
  const auto run = process_.pull(path, modelName);
  if (!run.success()) {
    result.error = kPullFailed + runFailure(run) + "\n" + run.out;
    return result;
  }
  // Reached only after a successful pull; a failed one leaves the cached list in use.
  makeCacheStale();
  result.success = true;
  result.model = modelName;
  return result;
}

std::string pickKeywordModel(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string model = names.front();
  // The first pass sets a default: the first name without "exaone" in any letter case, or the
  // front name if all contain it. The second pass overrides it with the first name of a preferred
  // family. Position in the list decides, not the order of the families: llama3, mistral,
  // qwen2.5:7b gives mistral.
  for (const auto& n : names) {
    if (base::toLowerAscii(n).find("exaone") == std::string::npos) {
      model = n;
      break;
    }
  }
  for (const auto& n : names) {
    if (n.find("qwen2.5") != std::string::npos || n.find("eeve") != std::string::npos ||
        n.find("mistral") != std::string::npos) {
      model = n;
      break;
    }
  }
  return model;
}

std::optional<std::string> cleanKeywordAnswer(const std::string& answer) {
  const std::string trimmed = base::trimSpace(answer);
  if (trimmed.empty() || trimmed.size() > kKeywordAnswerMaxBytes) return std::nullopt;
  std::string out;
  // Works by bytes; quotes and commas are ASCII and never occur inside a multibyte UTF-8
  // character, so Hangul stays whole. A comma becomes a blank beside the one already there: "수학,
  // 평가" ends up with two blanks.
  for (char c : trimmed) {
    if (c == '"' || c == '\'') continue;
    out.push_back(c == ',' ? ' ' : c);
  }
  return out;
}

std::string OllamaControl::ExtractKeywordsLocalAI(const std::string& query) {
  const std::string model = pickKeywordModel(models_.GetLocalModels());
  if (model.empty()) return query;
  const base::Json body{{"model", model},
                        {"prompt", std::string(kKeywordInstruction) + "\n문장: " + query},
                        {"stream", false},
                        {"options", {{"temperature", 0.1}}}};
  const auto r = http_.postJson(server_.url(kPathGenerate), base::dumpJson(body), options_.keywords_timeout);
  if (!r.ok() || r.status != 200) return query;
  const auto reply = base::parseJson(r.body);
  if (!reply || !reply->is_object()) return query;
  const auto it = reply->find("response");
  // The type is checked before get, which would throw on a number or null.
  if (it == reply->end() || !it->is_string()) return query;
  return cleanKeywordAnswer(it->get<std::string>()).value_or(query);
}

}  // namespace kestrowan::ai
