#pragma once
// Attaches the navigation policy to a web view: outside web addresses (links, window.open, a
// script's location change) go to the opener, other addresses are refused, and only the bridge's
// pages get the clipboard. Used on the main view and on every pop-up it opens.
#include <webkit2/webkit2.h>

#include <string>

namespace kestrowan::platform {

class Opener;

struct NavigationGuard {
  std::string app_origin;
  Opener* opener = nullptr;  // outlives every guarded view
};

// `guard` must outlive the view.
void guardNavigation(WebKitWebView* view, NavigationGuard& guard);

}  // namespace kestrowan::platform
