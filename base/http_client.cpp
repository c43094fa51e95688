#include "base/http_client.h"

#include <algorithm>
#include <cctype>

#include "base/http_transport.h"

namespace kestrowan::base {
namespace {

bool equalsFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsFold(h.first, name); });
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsFold(key, name)) return value;
  }
  return {};
}

// The transport (and libcurl with it) is loaded by the first request, off start-up's path.
HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

HttpTransport* HttpClient::transport(std::string& why) {
  std::lock_guard lock(transport_mu_);
  if (!transport_) transport_ = loadHttpTransport(why);
  return transport_.get();
}

HttpResponse HttpClient::send(const HttpRequest& request) {
  std::string why;
  HttpTransport* const through = transport(why);
  if (!through) {
    HttpResponse response;
    response.error = "HTTP client unavailable: " + why;
    return response;
  }
  return through->send(request);
}

std::unique_ptr<RawConnection> HttpClient::connectRaw(const std::string& url, std::chrono::milliseconds timeout,
                                                      std::string& error) {
  std::string why;
  HttpTransport* const through = transport(why);
  if (!through) {
    error = "HTTP client unavailable: " + why;
    return nullptr;
  }
  return through->connectRaw(url, timeout, error);
}

HttpResponse HttpClient::get(const std::string& url, std::chrono::milliseconds timeout, HttpHeaders headers) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.timeout = timeout;
  request.headers = std::move(headers);
  return send(request);
}

HttpResponse HttpClient::postJson(const std::string& url, const std::string& json, std::chrono::milliseconds timeout,
                                  HttpHeaders headers) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.timeout = timeout;
  request.body = json;
  request.headers = std::move(headers);
  if (!hasHeader(request.headers, "Content-Type")) request.headers.emplace_back("Content-Type", "application/json");
  return send(request);
}

}  // namespace kestrowan::base
