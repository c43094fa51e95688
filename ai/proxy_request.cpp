/*
 * Prepares the cloud proxy call without sending it: proxyPayload makes the JSON body, and
 * buildAIProxyRequest picks the address and bearer token from the mode, the connection and the
 * environment. Whichever branch chose the address, it passes the same URL check before a request
 * is filled in.
 */
#include "ai/proxy_request.h"

#include <cstdlib>

#include "ai/routing.h"
#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

// A URL with a control character or a blank cannot be sent; say so the way a URL parser would.
std::optional<std::string> urlProblem(const std::string& url) {
  // Read as unsigned: where char is signed, the bytes of a UTF-8 character would be negative and
  // pass for control characters.
  for (const unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return "parse \"" + url + "\": net/url: invalid control character in URL";
    if (c == ' ') return "parse \"" + url + "\": invalid character \" \" in URL";
  }
  return std::nullopt;
}

}  // namespace

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  // getenv gives null for an unset variable, which must not reach a string. A value of blanks
  // alone also ends up empty and so counts as unset.
  return v ? base::trimSpace(v) : std::string();
}

base::Json proxyPayload(const std::string& system_text, const std::string& user_text, const std::string& school_code,
                        const std::string& tier, const std::string& task_type) {
  base::Json body;
  body["messages"] = base::Json::array({base::Json{{"content", system_text}, {"role", "system"}},
                                        base::Json{{"content", user_text}, {"role", "user"}}});
  body["num_predict"] = 2048;
  body["school_code"] = school_code;
  applyAIHints(body, tier, task_type);
  return body;
}

BuiltRequest AiProxy::buildAIProxyRequest(std::shared_ptr<base::CancelToken> cancel, std::string body) {
  std::string url;
  std::string bearer;
  if (mode_.IsPersonalMode()) {
    const std::string token = peers_.personalToken();
    if (token.empty()) return {std::nullopt, kPersonalSignInNeeded};
    url = peers_.personalSyncBase() + kPersonalProxyPath;
    bearer = token;
  } else {
    const std::string admin_base = envValue(kAdminWebBaseVariable);
    const std::string api_key = envValue(kSchoolSyncApiKeyVariable);
    // The environment's address and key are used only when offline and both are set; with one
    // missing, the app's own base and token apply.
    if (!peers_.isOnline() && !admin_base.empty() && !api_key.empty()) {
      url = admin_base + kProxyPath;
      bearer = api_key;
    } else {
      url = state_.apiBase() + kProxyPath;
      bearer = state_.authToken();
    }
  }
  if (auto problem = urlProblem(url)) return {std::nullopt, *problem};

  base::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}};
  // An empty token leaves the header out instead of sending "Bearer " with nothing after it.
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  request.body = std::move(body);
  request.cancel = std::move(cancel);
  return {std::move(request), ""};
}

}  // namespace kestrowan::ai
