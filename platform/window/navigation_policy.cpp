#include "platform/window/navigation_policy.h"

#include "base/utf8_text.h"

namespace kestrowan::platform {
namespace {

// The origin part of an address: scheme, "://" and the authority, in lower case.
std::string originOf(const std::string& uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return "";
  const auto authority_end = uri.find_first_of("/?#", scheme_end + 3);
  return base::toLowerAscii(uri.substr(0, authority_end));
}

// `u` in lower case.
bool isBlank(const std::string& u) { return u.empty() || u == "about:blank" || u == "about:srcdoc"; }

}  // namespace

NavigationVerdict judgeNavigation(const std::string& app_origin, const std::string& uri) {
  const std::string u = base::toLowerAscii(uri);
  if (isBlank(u)) return NavigationVerdict::kStay;
  const std::string app = base::toLowerAscii(app_origin);
  // The pages' own downloads are object addresses of their origin.
  if (u.rfind("blob:", 0) == 0) {
    return originOf(uri.substr(5)) == app ? NavigationVerdict::kStay : NavigationVerdict::kRefuse;
  }
  const std::string origin = originOf(uri);
  // A user name in the authority ("http://127.0.0.1:1@elsewhere/") would make the origin lie.
  if (origin.find('@') != std::string::npos) return NavigationVerdict::kRefuse;
  if (!origin.empty() && origin == app) return NavigationVerdict::kStay;
  if ((u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) && origin.size() > u.find("://") + 3) {
    return NavigationVerdict::kOpenOutside;
  }
  return NavigationVerdict::kRefuse;
}

bool grantsClipboard(const std::string& app_origin, const std::string& page_uri) {
  if (page_uri.empty()) return false;
  const std::string origin = originOf(page_uri);
  return origin == base::toLowerAscii(app_origin) && origin.find('@') == std::string::npos;
}

}  // namespace kestrowan::platform
