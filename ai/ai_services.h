#pragma once
// The AI engine's services, built once by the composition root from what they need.
#include <chrono>
#include <memory>
#include <string>

#include "ai/ai_log.h"
#include "ai/ai_peers.h"
#include "ai/ai_router.h"
#include "ai/blocking_generation.h"
#include "ai/local_generation.h"
#include "ai/local_model_server.h"
#include "ai/local_models.h"
#include "ai/ollama_control.h"
#include "ai/proxy_request.h"
#include "ai/stream_generation.h"
#include "ai/student_names.h"
#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/app_state.h"
#include "core/event_sink.h"
#include "core/secure_store.h"

namespace kestrowan::ai {

// Defaults are the working values; tests shorten them.
struct AiOptions {
  // Empty: from OLLAMA_HOST, else http://localhost:11434.
  std::string local_server_base;
  std::chrono::milliseconds blocking_timeout = kBlockingTimeout;
  std::chrono::milliseconds proofread_timeout = kLocalOnlyTimeout;
  std::chrono::milliseconds tags_timeout = kTagsTimeout;
  std::chrono::milliseconds reach_timeout = kReachabilityTimeout;
  LocalModels::MonthClock month_clock = currentLocalMonth;
  StreamOptions stream;
  OllamaControlOptions ollama;
  // Null: the system's own model-server process.
  platform::ModelServerProcess* model_server_process = nullptr;
};

struct AiDeps {
  core::AppState& state;
  core::AppMode& mode;
  const core::AppSettings& settings;
  const core::SecureStore& secure;
  core::EventSink& events;
  base::HttpClient& http;
  AiPeers& peers;
};

class AiServices {
 public:
  explicit AiServices(const AiDeps& deps, AiOptions options = {});
  AiServices(const AiServices&) = delete;
  AiServices& operator=(const AiServices&) = delete;

  const LocalModelServer server;
  StoreStudentNames student_names;
  LocalModels local_models;
  AiRouter router;
  AiProxy proxy;
  LocalGeneration local_generation;
  BlockingGeneration blocking;
  AiLog log;
  platform::SystemModelServerProcess system_model_server;
  OllamaControl ollama;
  StreamGeneration streams;  // last: its workers use the services above
};

}  // namespace kestrowan::ai
