#pragma once
// What both the one-shot and the streamed AI call work with: the HTTP client, the local model
// server, the cloud proxy, the router, the local proofreading, the student names to mask and the
// event sink.
#include "ai/ai_router.h"
#include "ai/local_generation.h"
#include "ai/local_model_server.h"
#include "ai/proxy_request.h"
#include "ai/student_names.h"
#include "base/http_client.h"
#include "core/event_sink.h"

namespace kestrowan::ai {

struct GenerationDeps {
  base::HttpClient& http;
  const LocalModelServer& server;
  AiProxy& proxy;
  AiRouter& router;
  LocalGeneration& local;
  StudentNameSource& names;
  core::EventSink& events;
};

}  // namespace kestrowan::ai
