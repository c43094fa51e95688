#pragma once
// Requests to addresses built from a typed server address: one from which no valid request
// address can be formed (a blank in it, no host, another scheme) counts as an unreachable server.
#include <string_view>

#include "base/http_client.h"

namespace kestrowan::session {

// "http://" or "https://", a non-empty host, and no blank, control character or backslash.
bool formsRequestAddress(std::string_view url);

// Sends the request, or answers with a transport failure without sending when its address forms
// no request address.
base::HttpResponse sendRequest(base::HttpClient& http, const base::HttpRequest& request);

// A JSON POST with the given deadline.
base::HttpRequest jsonPost(std::string url, std::string body, std::chrono::milliseconds timeout);

}  // namespace kestrowan::session
