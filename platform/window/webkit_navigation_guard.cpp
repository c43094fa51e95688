#include "platform/window/webkit_navigation_guard.h"

#include "base/log.h"
#include "platform/opener.h"
#include "platform/window/navigation_policy.h"

namespace kestrowan::platform {
namespace {

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses (downloads among them) keep the default handling
  }
  const auto& guard = *static_cast<NavigationGuard*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  switch (judgeNavigation(guard.app_origin, uri)) {
    case NavigationVerdict::kStay:
      return FALSE;
    case NavigationVerdict::kOpenOutside:
      if (guard.opener) {
        if (auto err = guard.opener->open(uri)) base::logf("outside address not opened: {}", *err);
      }
      break;
    case NavigationVerdict::kRefuse:
      base::logf("navigation refused: {}", uri.substr(0, 200));
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  const auto& guard = *static_cast<NavigationGuard*>(data);
  // The pages copy and paste; they ask for nothing else (camera, location, ...).
  const gchar* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && grantsClipboard(guard.app_origin, uri ? uri : "")) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

void guardNavigation(WebKitWebView* view, NavigationGuard& guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), &guard);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &guard);
}

}  // namespace kestrowan::platform
