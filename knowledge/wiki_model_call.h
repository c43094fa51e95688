#pragma once
// The model calls of the wiki and the ontology: their own requests (never through the generation
// engine, so nothing proofreads a page or a triple list), to a cloud AI proxy with the school's
// sync key or to the local model server, with one local retry when the proxy fails.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_peers.h"
#include "ai/ai_router.h"
#include "ai/local_model_server.h"
#include "base/http_client.h"
#include "base/json.h"
#include "core/app_state.h"
#include "knowledge/installed_models.h"

namespace kestrowan::knowledge {

inline constexpr const char* kWikiCloudModel = "gpt-4o-mini";

struct WikiModelDeps {
  base::HttpClient& http;
  const ai::LocalModelServer& server;
  ai::AiRouter& router;
  ai::AiPeers& peers;
  const core::AppState& state;  // the school server's base address and the school code
  std::chrono::milliseconds tags_timeout = kInstalledModelsTimeout;
  // Carried by every request: cancelling it ends the calls in flight when the synthesizer goes.
  std::shared_ptr<base::CancelToken> cancel = std::make_shared<base::CancelToken>();
};

struct aiEndpoint {
  std::string url;
  base::HttpHeaders headers;
  bool isProxy = false;
};

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds span) : end_(std::chrono::steady_clock::now() + span) {}
  // Never zero, which the HTTP client would read as no deadline at all.
  std::chrono::milliseconds left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(1));
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Probes the school server on every call; the key travels only in the Authorization header.
aiEndpoint selectAIEndpoint(const WikiModelDeps& deps);
// "gpt-4o-mini" when a proxy is reachable, else the installed qwen2.5, eeve or mistral model
// (case-sensitive, in that order of preference), else "qwen2.5:1.5b".
std::string selectModel(const WikiModelDeps& deps);

struct WikiModelBodies {
  base::Json proxy;
  std::function<base::Json(const std::string& model)> local;
};

struct WikiModelAnswer {
  std::optional<std::string> content;  // message.content, empty when missing
  std::string error;                   // set when content is not
};

// Posts to the chosen endpoint; a proxy that fails hands the work once to the local server,
// with the local stand-in when the model is a cloud one.
WikiModelAnswer callWikiModel(const WikiModelDeps& deps, const Deadline& deadline, const std::string& model,
                              const WikiModelBodies& bodies);

}  // namespace kestrowan::knowledge
