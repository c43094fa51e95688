/*
 * Looks up the base address of a named server anew on each call and cleans it up for relaying. An
 * empty answer stands for an unknown name or an unusable address.
 */
#include "app/server_relay.h"

namespace kestrowan::app {

std::string relayableBase(std::string address) {
  const auto first = address.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  address = address.substr(first, address.find_last_not_of(" \t\r\n") - first + 1);
  while (!address.empty() && address.back() == '/') address.pop_back();
  const bool web = address.starts_with("http://") || address.starts_with("https://");
  // Without "://" npos + 3 wraps to 2, which does no harm: web is then false and settles the test
  // below.
  const auto authority = address.find("://") + 3;
  if (!web || address.size() <= authority || address.find_first_of("?#") != std::string::npos) return {};
  return address;
}

std::string ServerRelay::relayBase(std::string_view server) {
  if (server == "school") return relayableBase(state_.apiBase());
  if (server == "sync") return relayableBase(endpoints_.GetResolvedEndpoints().sync);
  if (server == "student_web") return relayableBase(endpoints_.GetResolvedEndpoints().student_web);
  if (server == "admin") return relayableBase(endpoints_.GetResolvedEndpoints().admin);
  return {};
}

}  // namespace kestrowan::app
