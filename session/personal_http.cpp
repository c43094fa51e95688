/*
 * Sends one JSON request through the given HttpClient, waits for it to end and turns the result
 * into a SyncExchange. The POST and GET functions only build the request; exchange() sets the time
 * limit, adds the bearer token and sends it. parseErrorBody works apart from these, on a reply
 * body that the caller hands in.
 */
#include "session/personal_http.h"

#include <algorithm>

#include "session/json_readers.h"

namespace kestrowan::session {
namespace {

SyncExchange exchange(base::HttpClient& http, SyncDeadline deadline, base::HttpRequest request,
                      const std::string& bearer, std::chrono::milliseconds exchange_limit) {
  // Negative once the deadline has passed. With a limit of 5000 ms, 1200 ms left gives a time-out
  // of 1200; a deadline 300 ms overdue gives -300, which the next step raises to 1.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A zero time-out would mean none; a spent deadline still ends the exchange at once.
  request.timeout = std::max(std::chrono::milliseconds(1), std::min(exchange_limit, left));
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  base::HttpResponse response = http.send(request);
  SyncExchange out;
  // Only a transport failure or time-out ends here; a 404 goes on with its status and body.
  if (!response.ok()) {
    out.error = response.error;
    return out;
  }
  out.status = response.status;
  out.body = std::move(response.body);
  return out;
}

}  // namespace

SyncExchange httpPostJSONSync(base::HttpClient& http, SyncDeadline deadline, const std::string& url,
                              const base::Json& payload, const std::string& bearer,
                              std::chrono::milliseconds exchange_limit) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = url;
  // A payload that cannot be dumped is reported like a transport failure, in `error` with status
  // 0, and nothing is sent.
  try {
    request.body = base::dumpJson(payload);
  } catch (const std::exception& e) {
    SyncExchange out;
    out.error = e.what();
    return out;
  }
  request.headers.emplace_back("Content-Type", "application/json");
  return exchange(http, deadline, std::move(request), bearer, exchange_limit);
}

SyncExchange httpGetJSONSync(base::HttpClient& http, SyncDeadline deadline, const std::string& url,
                             const std::string& bearer, std::chrono::milliseconds exchange_limit) {
  base::HttpRequest request;
  request.method = "GET";
  request.url = url;
  return exchange(http, deadline, std::move(request), bearer, exchange_limit);
}

std::string parseErrorBody(const std::string& body, const std::string& fallback) {
  const auto parsed = base::parseJson(body);
  if (parsed && parsed->is_object()) {
    std::string error = getStringValue(&*parsed, "error");
    if (!error.empty()) return error;
  }
  return fallback.empty() ? kRequestFailedFallback : fallback;
}

}  // namespace kestrowan::session
