#pragma once
// The two JSON exchanges of the personal-account calls and the reading of their error replies.
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "base/json.h"

namespace kestrowan::session {

inline constexpr char kRequestFailedFallback[] = "요청 처리 중 오류가 발생했습니다.";

struct SyncExchange {
  int status = 0;
  std::string body;
  std::string error;  // a transport failure or time-out; then status is 0
};

using SyncDeadline = std::chrono::steady_clock::time_point;

// POST of the payload's JSON, with the bearer token when not empty. Limited by `exchange_limit`
// and by the caller's deadline, whichever ends first. Any status comes back with its body.
SyncExchange httpPostJSONSync(base::HttpClient& http, SyncDeadline deadline, const std::string& url,
                              const base::Json& payload, const std::string& bearer,
                              std::chrono::milliseconds exchange_limit);
SyncExchange httpGetJSONSync(base::HttpClient& http, SyncDeadline deadline, const std::string& url,
                             const std::string& bearer, std::chrono::milliseconds exchange_limit);

// The reply's text `error` when it has one, else the fallback, else the general message.
std::string parseErrorBody(const std::string& body, const std::string& fallback);

}  // namespace kestrowan::session
