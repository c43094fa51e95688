#pragma once
// Setting the local model server up from the settings page: finding, installing, starting and
// stopping it, deleting and downloading models, and picking search keywords with a local model.
// None of these fails towards the page: each reports through its result.
#include <chrono>
#include <functional>
#include <string>

#include "ai/local_model_server.h"
#include "ai/local_models.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "core/app_settings.h"
#include "platform/model_server_process.h"

namespace kestrowan::ai {

struct OllamaStatus {
  bool installed = false;
  bool running = false;
  std::string path;
  std::string error;
};
KESTROWAN_RECORD(OllamaStatus, installed, running, (path, omitted), (error, omitted))

struct PullModelResult {
  bool success = false;
  std::string model;
  std::string error;
};
KESTROWAN_RECORD(PullModelResult, success, model, (error, omitted))

struct OllamaControlOptions {
  std::chrono::milliseconds check_timeout{3000};
  std::chrono::milliseconds after_stop_timeout{2000};
  std::chrono::milliseconds delete_timeout{10000};
  std::chrono::milliseconds keywords_timeout{10000};
  std::chrono::milliseconds poll_interval{500};
  int start_polls = 30;
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

class OllamaControl {
 public:
  OllamaControl(base::HttpClient& http, const LocalModelServer& server, const core::AppSettings& settings,
                LocalModels& models, platform::ModelServerProcess& process, OllamaControlOptions options = {});

  OllamaStatus CheckOllama();
  OllamaStatus InstallOllama();
  OllamaStatus StartOllama();
  OllamaStatus StopOllama();
  bool DeleteLocalModel(const std::string& modelName);
  PullModelResult PullModel(const std::string& modelName);
  std::string ExtractKeywordsLocalAI(const std::string& query);

 private:
  bool answers200(std::chrono::milliseconds timeout);
  void sleep(std::chrono::milliseconds d);
  void makeCacheStale();

  base::HttpClient& http_;
  const LocalModelServer& server_;
  const core::AppSettings& settings_;
  LocalModels& models_;
  platform::ModelServerProcess& process_;
  OllamaControlOptions options_;
};

// The model the keyword pick uses among the installed names; empty when there is none.
std::string pickKeywordModel(const std::vector<std::string>& names);
// The keyword answer as the caller gets it: nullopt when it is unusable.
std::optional<std::string> cleanKeywordAnswer(const std::string& answer);

}  // namespace kestrowan::ai
