#include "platform/window/navigation_policy.h"

#include <algorithm>
#include <cctype>

namespace kestrowan::platform {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The origin part of an address: scheme, "://" and the authority, in lower case.
std::string originOf(const std::string& uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return "";
  const auto authority_end = uri.find_first_of("/?#", scheme_end + 3);
  return lower(uri.substr(0, authority_end));
}

bool isBlank(const std::string& uri) {
  const std::string u = lower(uri);
  return u.empty() || u == "about:blank" || u == "about:srcdoc";
}

}  // namespace

NavigationVerdict judgeNavigation(const std::string& app_origin, const std::string& uri) {
  if (isBlank(uri)) return NavigationVerdict::kStay;
  // The pages' own downloads are object addresses of their origin.
  const std::string u = lower(uri);
  if (u.rfind("blob:", 0) == 0) {
    return originOf(uri.substr(5)) == lower(app_origin) ? NavigationVerdict::kStay : NavigationVerdict::kRefuse;
  }
  const std::string origin = originOf(uri);
  // A user name in the authority ("http://127.0.0.1:1@elsewhere/") would make the origin lie.
  if (origin.find('@') != std::string::npos) return NavigationVerdict::kRefuse;
  if (!origin.empty() && origin == lower(app_origin)) return NavigationVerdict::kStay;
  if ((u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) && origin.size() > u.find("://") + 3) {
    return NavigationVerdict::kOpenOutside;
  }
  return NavigationVerdict::kRefuse;
}

bool grantsClipboard(const std::string& app_origin, const std::string& page_uri) {
  return !page_uri.empty() && originOf(page_uri) == lower(app_origin) && originOf(page_uri).find('@') == std::string::npos;
}

}  // namespace kestrowan::platform
