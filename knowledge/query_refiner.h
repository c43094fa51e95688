#pragma once
// Word spacing for a Korean query typed without it, by a language model within 5 seconds; any
// failure leaves the query as it was.
#include <chrono>
#include <string>

#include "ai/ai_router.h"
#include "ai/local_model_server.h"
#include "ai/proxy_request.h"
#include "base/http_client.h"
#include "knowledge/installed_models.h"

namespace kestrowan::knowledge {

inline constexpr std::chrono::milliseconds kRefineDeadline{5000};
inline constexpr std::chrono::milliseconds kRefineTagsTimeout{2000};

struct QueryRefinerDeps {
  base::HttpClient& http;
  const ai::LocalModelServer& server;
  ai::AiRouter& router;
  const ai::AiProxy& proxy;  // the school code
  std::chrono::milliseconds deadline = kRefineDeadline;
  std::chrono::milliseconds tags_timeout = kRefineTagsTimeout;
};

class QueryRefiner {
 public:
  explicit QueryRefiner(QueryRefinerDeps deps) : deps_(deps) {}

  // The spaced query, or the query unchanged; never fails.
  std::string RefineSearchQuery(const std::string& query);

 private:
  QueryRefinerDeps deps_;
};

}  // namespace kestrowan::knowledge
