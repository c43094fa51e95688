#pragma once
// The routing decisions that need the outside world: which installed model stands in for a cloud
// model, and whether a cloud AI proxy can be reached at all.
#include <chrono>
#include <string>

#include "ai/ai_peers.h"
#include "ai/local_models.h"
#include "base/http_client.h"

namespace kestrowan::ai {

inline constexpr std::chrono::milliseconds kReachabilityTimeout{3000};

class AiRouter {
 public:
  AiRouter(LocalModels& models, AiPeers& peers, base::HttpClient& http,
           std::chrono::milliseconds reach_timeout = kReachabilityTimeout)
      : models_(models), peers_(peers), http_(http), reach_timeout_(reach_timeout) {}

  // Never empty: an installed model by the fallback rules, else "qwen2.5:1.5b".
  std::string localFallbackModel();
  // The school (or sync) server answers its check, or the administrative web service's proxy
  // answers a HEAD below status 500 when ADMIN_WEB_BASE_URL is set.
  bool isCloudAIReachable();

 private:
  LocalModels& models_;
  AiPeers& peers_;
  base::HttpClient& http_;
  std::chrono::milliseconds reach_timeout_;
};

}  // namespace kestrowan::ai
