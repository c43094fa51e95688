#include "platform/window/navigation_policy.h"

#include <gtest/gtest.h>

namespace kestrowan::platform {
namespace {

constexpr char kOrigin[] = "http://127.0.0.1:34115";

TEST(NavigationPolicyTest, KeepsTheBridgePagesSendsWebAddressesOutAndRefusesTheRest) {
  const struct {
    const char* uri;
    NavigationVerdict verdict;
  } cases[] = {
      {"http://127.0.0.1:34115/?launch=abc", NavigationVerdict::kStay},
      {"http://127.0.0.1:34115/#dashboard", NavigationVerdict::kStay},
      {"HTTP://127.0.0.1:34115/assets/x.js", NavigationVerdict::kStay},
      {"http://127.0.0.1:34115", NavigationVerdict::kStay},
      {"about:blank", NavigationVerdict::kStay},
      {"", NavigationVerdict::kStay},
      {"blob:http://127.0.0.1:34115/6f1c2e", NavigationVerdict::kStay},
      {"blob:https://example.org/6f1c2e", NavigationVerdict::kRefuse},
      {"https://example.org/안내", NavigationVerdict::kOpenOutside},
      {"http://127.0.0.1:5200/api/core/files/f1", NavigationVerdict::kOpenOutside},
      {"http://127.0.0.1:341150/", NavigationVerdict::kOpenOutside},  // another port, not a prefix match
      {"http://localhost:34115/", NavigationVerdict::kOpenOutside},
      {"http://127.0.0.1:34115@evil.example/", NavigationVerdict::kRefuse},
      {"https://", NavigationVerdict::kRefuse},
      {"file:///etc/passwd", NavigationVerdict::kRefuse},
      {"javascript:alert(1)", NavigationVerdict::kRefuse},
      {"data:text/html,<b>x</b>", NavigationVerdict::kRefuse},
      {"ms-settings:display", NavigationVerdict::kRefuse},
  };
  for (const auto& c : cases) EXPECT_EQ(judgeNavigation(kOrigin, c.uri), c.verdict) << c.uri;
}

TEST(NavigationPolicyTest, GrantsTheClipboardOnlyToTheBridgeOrigin) {
  EXPECT_TRUE(grantsClipboard(kOrigin, "http://127.0.0.1:34115/#knowledge"));
  EXPECT_FALSE(grantsClipboard(kOrigin, "https://example.org/"));
  EXPECT_FALSE(grantsClipboard(kOrigin, "http://127.0.0.1:341150/"));
  EXPECT_FALSE(grantsClipboard(kOrigin, "about:blank"));
  EXPECT_FALSE(grantsClipboard(kOrigin, ""));
}

}  // namespace
}  // namespace kestrowan::platform
