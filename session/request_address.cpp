/*
 * Turns a request that cannot be sent into an ordinary response with its error set, so that
 * callers handle it like any failed send.
 */
#include "session/request_address.h"

#include "base/utf8_text.h"

namespace kestrowan::session {

bool formsRequestAddress(std::string_view url) {
  std::string_view rest;
  const std::string lower = base::toLowerAscii(url.substr(0, 8));
  if (lower.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (lower.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else {
    return false;
  }
  for (const char c : url) {
    // As plain signed chars, the bytes of non-ASCII text would be negative and fail the test for
    // blanks.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '\\') return false;
  }
  const auto host_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, host_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority[0] == ':') return false;
  return true;
}

base::HttpResponse sendRequest(base::HttpClient& http, const base::HttpRequest& request) {
  if (!formsRequestAddress(request.url)) {
    base::HttpResponse response;
    response.error = "parse \"" + request.url + "\": invalid request address";
    return response;
  }
  return http.send(request);
}

base::HttpRequest jsonPost(std::string url, std::string body, std::chrono::milliseconds timeout) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.timeout = timeout;
  return request;
}

}  // namespace kestrowan::session
