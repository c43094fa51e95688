#include "base/stoppable_http_client.h"

#include <memory>

namespace kestrowan::base {

HttpResponse StoppableHttpClient::send(const HttpRequest& request) {
  const std::stop_token stop = stop_.get_token();
  if (stop.stop_requested()) {
    HttpResponse refused;
    refused.error = (request.method.empty() ? std::string("GET") : request.method) + " request: context canceled";
    return refused;
  }
  // The caller's request is not changed: the token goes on a copy when the caller brought none.
  if (request.cancel) {
    std::stop_callback cancel_on_stop(stop, [token = request.cancel] { token->cancel(); });
    return HttpClient::send(request);
  }
  HttpRequest stoppable = request;
  stoppable.cancel = std::make_shared<CancelToken>();
  std::stop_callback cancel_on_stop(stop, [token = stoppable.cancel] { token->cancel(); });
  return HttpClient::send(stoppable);
}

}  // namespace kestrowan::base
