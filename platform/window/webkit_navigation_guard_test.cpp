#include "platform/window/webkit_navigation_guard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "platform/opener.h"

namespace kestrowan::platform {
namespace {

constexpr char kOrigin[] = "http://127.0.0.1:34999";

// Runs the GTK loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

void spinFor(std::chrono::milliseconds span) {
  spinUntil([] { return false; }, span);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
}

class GuardedView {
 public:
  explicit GuardedView(NavigationGuard& guard) {
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    guardNavigation(view_, guard);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), &loaded_);
  }
  ~GuardedView() { gtk_widget_destroy(window_); }
  GuardedView(const GuardedView&) = delete;
  GuardedView& operator=(const GuardedView&) = delete;

  bool load(const char* html) {
    loaded_ = false;
    webkit_web_view_load_html(view_, html, (std::string(kOrigin) + "/").c_str());
    return spinUntil([this] { return loaded_; }, std::chrono::seconds(20));
  }
  void run(const char* script) {
    webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, onEvaluated, nullptr);
  }
  static void onEvaluated(GObject* object, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (error) {
      ADD_FAILURE() << "script failed: " << error->message;
      g_error_free(error);
    }
    if (value) g_object_unref(value);
  }
  void open(const char* uri) { webkit_web_view_load_uri(view_, uri); }
  std::string uri() const {
    const gchar* u = webkit_web_view_get_uri(view_);
    return u ? u : "";
  }

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
};

bool opened(const FakeOpener& opener, const std::string& target) {
  const auto all = opener.opened();
  return std::find(all.begin(), all.end(), target) != all.end();
}

// Needs a display: the window test script runs it under Xvfb; elsewhere it is skipped.
TEST(WebKitNavigationGuardTest, TheMainViewNeverLeavesTheBridgeAndOutsideAddressesGoToTheOpener) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  FakeOpener opener;
  NavigationGuard guard{kOrigin, &opener};
  GuardedView view(guard);
  ASSERT_TRUE(view.load(
      "<p>kestrowan</p><a id='out' href='https://example.org/guide'>안내</a>"
      "<a id='tab' href='https://example.org/popup' target='_blank'>새 창</a>"
      "<a id='file' href='file:///etc/passwd'>파일</a>"));
  const std::string home = view.uri();
  ASSERT_EQ(home.rfind(kOrigin, 0), 0u) << home;

  view.run("document.getElementById('out').click()");
  EXPECT_TRUE(spinUntil([&] { return opened(opener, "https://example.org/guide"); }, std::chrono::seconds(10)));
  view.run("document.getElementById('tab').click()");
  EXPECT_TRUE(spinUntil([&] { return opened(opener, "https://example.org/popup"); }, std::chrono::seconds(10)));
  view.run("document.getElementById('file').click()");
  view.open("http://127.0.0.9:9/elsewhere");
  EXPECT_TRUE(spinUntil([&] { return opened(opener, "http://127.0.0.9:9/elsewhere"); }, std::chrono::seconds(10)));
  spinFor(std::chrono::milliseconds(1500));

  EXPECT_EQ(view.uri(), home);
  EXPECT_EQ(opener.opened().size(), 3u);
}

}  // namespace
}  // namespace kestrowan::platform
