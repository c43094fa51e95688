#pragma once
// The transport behind HttpClient: libcurl, in a module of the program's own loaded on the first
// request, so that the program starts without libcurl and the thirty-odd libraries it brings.
#include <chrono>
#include <memory>
#include <string>

#include "base/http_client.h"

namespace kestrowan::base {

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
  // As HttpClient::connectRaw; the connection lives no longer than the transport.
  virtual std::unique_ptr<RawConnection> connectRaw(const std::string& url, std::chrono::milliseconds timeout,
                                                    std::string& error) = 0;
};

// What the module takes from the program: the program's logger (the module has none of its own).
struct HttpModuleHost {
  void (*log)(const std::string& line) = nullptr;
};

inline constexpr const char* kHttpModuleName = "libkestrowan_http.so";
inline constexpr const char* kHttpTransportSymbol = "kestrowan_http_transport";
// The module's factory: a new transport, owned by the caller; null when it cannot make one.
using HttpTransportFactory = HttpTransport* (*)(const HttpModuleHost* host);

// A new transport, the module loaded the first time it is asked for (beside the executable, or
// where the build put it for programs that do not sit beside it); null with `why` set.
std::unique_ptr<HttpTransport> loadHttpTransport(std::string& why);

}  // namespace kestrowan::base
