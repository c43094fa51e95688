#include "ai/ai_router.h"

#include "ai/proxy_request.h"
#include "ai/routing.h"

namespace kestrowan::ai {

std::string AiRouter::localFallbackModel() { return chooseFallbackModel(models_.GetLocalModels()); }

bool AiRouter::isCloudAIReachable() {
  if (peers_.isOnline()) return true;
  const std::string admin_base = envValue(kAdminWebBaseVariable);
  if (admin_base.empty()) return false;
  base::HttpRequest head;
  head.method = "HEAD";
  head.url = admin_base + kProxyPath;
  head.timeout = reach_timeout_;
  const auto response = http_.send(head);
  // A 405 to the HEAD still counts, because it shows that a server answered.
  return response.ok() && response.status < 500;
}

}  // namespace kestrowan::ai
