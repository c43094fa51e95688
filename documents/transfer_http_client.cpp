/*
 * Replaces whatever timeout the caller set, on its own copy of the request, before sending.
 */
#include "documents/transfer_http_client.h"

#include "session/request_address.h"

namespace kestrowan::documents {

base::HttpResponse TransferHttpClient::send(base::HttpRequest request) const {
  request.timeout = kTransferTimeout;
  return session::sendRequest(http_, request);
}

}  // namespace kestrowan::documents
