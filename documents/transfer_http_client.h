#pragma once
// The one client of the school-server file transfers (and the plug-in list): every request gets
// the whole 30 minutes, since a gigabyte upload on a slow school network takes that long.
#include <chrono>

#include "base/http_client.h"

namespace kestrowan::documents {

inline constexpr std::chrono::minutes kTransferTimeout{30};

class TransferHttpClient {
 public:
  explicit TransferHttpClient(base::HttpClient& http) : http_(http) {}

  // Sends with the 30-minute deadline; an address that forms no request fails as unreachable.
  base::HttpResponse send(base::HttpRequest request) const;

 private:
  base::HttpClient& http_;
};

}  // namespace kestrowan::documents
