#pragma once
// The program's HTTP client: when the program stops, every request in flight ends at once as a
// cancelled one, and none is sent any more. A request that brings its own cancel token keeps it;
// the stop cancels that token too.
#include <stop_token>

#include "base/http_client.h"

namespace kestrowan::base {

class StoppableHttpClient : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request) override;
  // Cancels what is in flight; every later send fails without sending, "... context canceled".
  void stop() { stop_.request_stop(); }

 private:
  std::stop_source stop_;
};

}  // namespace kestrowan::base
