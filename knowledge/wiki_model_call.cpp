/*
 * Sends one chat to a model and returns either its text or an error text. callWikiModel takes the
 * endpoint from selectAIEndpoint and posts the body that suits it; when the proxy fails, it tries
 * the local server once. Both posts draw on the same deadline, read anew for each request.
 */
#include "knowledge/wiki_model_call.h"

#include "ai/json_reply.h"
#include "ai/proxy_request.h"
#include "ai/routing.h"

namespace kestrowan::knowledge {
namespace {

constexpr const char* kJsonContentType = "application/json";

// A missing or null message or content is an empty answer, not an error: {"message":{}} gives
// empty text. A wrong type gives no text and an error.
WikiModelAnswer readChatAnswer(const std::string& body) {
  const auto first = ai::readFirstJsonObject(body);
  if (!first.object) return {std::nullopt, first.error};
  const auto message = first.object->find("message");
  if (message == first.object->end() || message->is_null()) return {std::string(), ""};
  if (!message->is_object()) return {std::nullopt, "json: cannot unmarshal message into an object"};
  const auto content = message->find("content");
  if (content == message->end() || content->is_null()) return {std::string(), ""};
  if (!content->is_string()) return {std::nullopt, "json: cannot unmarshal message.content into a string"};
  return {content->get<std::string>(), ""};
}

base::HttpResponse post(const WikiModelDeps& deps, const Deadline& deadline, const std::string& url,
                        base::HttpHeaders headers, const base::Json& body) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = std::move(headers);
  request.body = base::dumpJson(body);
  request.timeout = deadline.left();
  request.cancel = deps.cancel;
  return deps.http.send(request);
}

}  // namespace

aiEndpoint selectAIEndpoint(const WikiModelDeps& deps) {
  const std::string key = ai::envValue(ai::kSchoolSyncApiKeyVariable);
  const base::HttpHeaders proxy_headers{{"Content-Type", kJsonContentType}, {"Authorization", "Bearer " + key}};
  // Being online decides first; the admin address from the environment counts only when offline,
  // and then only together with a key.
  if (deps.peers.isOnline()) return {deps.state.apiBase() + ai::kProxyPath, proxy_headers, true};
  const std::string admin = ai::envValue(ai::kAdminWebBaseVariable);
  if (!admin.empty() && !key.empty()) return {admin + ai::kProxyPath, proxy_headers, true};
  return {deps.server.url(ai::kPathChat), {{"Content-Type", kJsonContentType}}, false};
}

std::string selectModel(const WikiModelDeps& deps) {
  if (deps.router.isCloudAIReachable()) return kWikiCloudModel;
  return choosePreferredModel(readInstalledModelNames(deps.http, deps.server, deps.tags_timeout));
}

WikiModelAnswer callWikiModel(const WikiModelDeps& deps, const Deadline& deadline, const std::string& model,
                              const WikiModelBodies& bodies) {
  const aiEndpoint endpoint = selectAIEndpoint(deps);
  const auto response = post(deps, deadline, endpoint.url, endpoint.headers,
                             endpoint.isProxy ? bodies.proxy : bodies.local(model));
  // A 200 settles the call: a body that cannot be read is returned as an error, without trying the
  // fallback.
  if (response.ok() && response.status == 200) return readChatAnswer(response.body);
  // The local server was the one just asked, so there is nothing left to fall back to.
  if (!endpoint.isProxy) {
    if (!response.ok()) return {std::nullopt, response.error};
    return {std::nullopt, "AI endpoint error: " + std::to_string(response.status)};
  }
  // A cloud model's name means nothing to the local server, so it is exchanged for the local
  // fallback; other names are kept.
  const std::string local_model =
      ai::isCloudModel(model) || model == "gpt-4" ? deps.router.localFallbackModel() : model;
  const auto fallback = post(deps, deadline, deps.server.url(ai::kPathChat), {{"Content-Type", kJsonContentType}},
                             bodies.local(local_model));
  // From here on the caller sees the fallback's error, not the proxy's.
  if (!fallback.ok()) return {std::nullopt, fallback.error};
  if (fallback.status != 200) return {std::nullopt, "fallback Ollama error: " + std::to_string(fallback.status)};
  return readChatAnswer(fallback.body);
}

}  // namespace kestrowan::knowledge
