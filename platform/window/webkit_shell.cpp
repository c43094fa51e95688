/*
 * Runs the desktop window from start to quit. WebKitShell::run claims the single instance, starts
 * the bridge, builds a GTK window around a WebKit view on the bridge's launch address and stays in
 * gtk_main() until a quit. The signal handlers share one WindowHandles through a plain pointer, so
 * run keeps it alive until the window is gone. The start-up callback runs on a thread of its own
 * and gets a WebKitContext, whose window calls are posted to the GTK loop. After the loop ends,
 * the handles are cleared before the window is destroyed.
 */
#include "platform/window/webkit_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/log.h"
#include "bridge/bridge_server.h"
#include "platform/window/appindicator_tray.h"
#include "platform/window/gtk_dialogs.h"
#include "platform/window/gtk_loop.h"
#include "platform/window/navigation_policy.h"
#include "platform/window/webkit_navigation_guard.h"
#include "platform/private_dir.h"
#include "platform/quit_order.h"
#include "platform/single_instance.h"

namespace kestrowan::platform {
namespace {

// Used for each dimension the opening page left out: a pop-up asking for 600 by 0 opens at 600 by
// 700.
constexpr int kPopupWidth = 900;
constexpr int kPopupHeight = 700;
constexpr char kMainWindowClass[] = "kestrowan-main";

// GTK objects of the main window; touched on the GTK thread only.
struct WindowHandles {
  // Null until buildMainWindow and again once the loop has ended, so posted work tests it when it
  // runs, not when it is posted.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string launch_url;
  bool hide_on_close = true;
  // Applied to the main view and to each pop-up; it must be filled in before buildMainWindow hands
  // it on.
  NavigationGuard guard;
};

// Ends gtk_main(). An open modal dialog (print, file chooser) runs a loop of its own inside it,
// so each is answered first, or quitting would wait for the teacher to close it.
void endMainLoop() {
  // GTK gives the list to the caller but no references to the windows in it, hence the extra
  // reference on each.
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) g_object_ref(it->data);  // answering may destroy them
  for (GList* it = windows; it; it = it->next) {
    if (GTK_IS_DIALOG(it->data)) gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free_full(windows, g_object_unref);
  gtk_main_quit();
}

// Holds shared pointers, so start-up may keep it beyond its own call. Posted work captures the
// handles and not `this`, so it still works if the context is dropped first.
class WebKitContext : public WindowContext {
 public:
  // dialogs_ is built from the member loop_, since the parameter has been moved from by then;
  // loop_ must therefore stay declared before dialogs_.
  WebKitContext(std::shared_ptr<GtkLoop> loop, std::shared_ptr<WindowHandles> handles,
                std::shared_ptr<bridge::BridgeServer> bridge, GtkWindow* dialog_parent)
      : loop_(std::move(loop)),
        handles_(std::move(handles)),
        bridge_(std::move(bridge)),
        dialogs_(loop_, dialog_parent) {}

  void emitEvent(const std::string& name, const base::Json& payload) override { bridge_->publish(name, payload); }

  void showWindow() override {
    loop_->post([h = handles_] {
      if (h->window) gtk_window_present(GTK_WINDOW(h->window));
    });
  }

  void setAlwaysOnTop(bool on_top) override {
    loop_->post([h = handles_, on_top] {
      if (h->window) gtk_window_set_keep_above(GTK_WINDOW(h->window), on_top);
    });
  }

  void quit() override {
    // gtk_main_quit() and the dialog answers belong on the GTK thread, while quit() may be called
    // from another one.
    loop_->post(endMainLoop);
  }

  Dialogs& dialogs() override { return dialogs_; }
  std::unique_ptr<Tray> makeTray() override { return makeAppIndicatorTray(loop_); }

 private:
  std::shared_ptr<GtkLoop> loop_;
  std::shared_ptr<WindowHandles> handles_;
  std::shared_ptr<bridge::BridgeServer> bridge_;
  GtkDialogs dialogs_;
};

// A relative value is ignored, as the XDG rules ask: XDG_CACHE_HOME=/srv/c gives /srv/c, while
// "c", an empty value or none gives .cache under the home folder.
std::filesystem::path userFolder(const char* xdg_variable, const char* fallback_under_home) {
  const char* xdg = std::getenv(xdg_variable);
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : g_get_home_dir()) / fallback_under_home;
}

std::filesystem::path downloadsFolder() {
  // Null when the user's directory settings name no download folder.
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return special;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// --- downloads: the teacher picks where the file goes, starting in the Downloads folder.

struct DownloadChoice {
  WebKitDownload* download;  // a reference is held until the teacher answers
};

// Takes back ownership of the choice that onDecideDestination released, and drops the references
// held on the download and the dialog. An answer other than accept cancels the download, which
// would otherwise keep waiting for a destination.
void onDownloadChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DownloadChoice> choice(static_cast<DownloadChoice*>(data));
  gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (path) {
    webkit_download_set_allow_overwrite(choice->download, TRUE);  // the chooser has asked already
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    webkit_download_set_destination(choice->download, uri ? uri : path);
    g_free(uri);
    g_free(path);
  } else {
    webkit_download_cancel(choice->download);
  }
  g_object_unref(choice->download);
  g_object_unref(dialog);
}

// Only opens the chooser and returns, so the GTK loop goes on; onDownloadChosen finishes the work.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
  auto* handles = static_cast<WindowHandles*>(data);
  GtkWindow* parent = handles->window ? GTK_WINDOW(handles->window) : nullptr;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::filesystem::path folder = downloadsFolder();
  std::error_code ec;
  // The chooser cannot start in a folder that does not exist. A failure here is ignored, as the
  // teacher can still pick another place.
  std::filesystem::create_directories(folder, ec);
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (suggested_filename && *suggested_filename) gtk_file_chooser_set_current_name(chooser, suggested_filename);
  auto choice = std::make_unique<DownloadChoice>(DownloadChoice{WEBKIT_DOWNLOAD(g_object_ref(download))});
  // From here the choice belongs to the response handler, which deletes it.
  g_signal_connect(native, "response", G_CALLBACK(onDownloadChosen), choice.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  return TRUE;  // the destination is set (or the download cancelled) when the teacher answers
}

// Connected on the web context rather than on a view, so downloads begun in pop-ups, which share
// the context, come here too.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
}

// --- pop-ups (window.open, used by the pages' printable views) and their print dialogs.

GtkWidget* onCreatePopup(WebKitWebView* view, WebKitNavigationAction*, gpointer data);

// Outside a window the top level is the view itself, so the type is checked before a title is set.
void onPopupTitle(WebKitWebView* popup, GParamSpec*, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(popup));
  const gchar* title = webkit_web_view_get_title(popup);
  if (GTK_IS_WINDOW(top)) gtk_window_set_title(GTK_WINDOW(top), title ? title : "");
}

void onPopupReady(WebKitWebView* popup, gpointer data) {
  auto* handles = static_cast<WindowHandles*>(data);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
  gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : kPopupWidth,
                              geometry.height > 0 ? geometry.height : kPopupHeight);
  // Centring on the parent needs this link; it also keeps the pop-up above the main window.
  if (handles->window) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(handles->window));
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
  g_signal_connect(popup, "notify::title", G_CALLBACK(onPopupTitle), nullptr);
  // The title may have been set before the signal was connected, so it is read once by hand.
  onPopupTitle(popup, nullptr, nullptr);
  gtk_widget_show_all(window);
}

// Answers window.close() in the page; destroying the window takes the view inside it along.
void onPopupClose(WebKitWebView* popup, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(popup));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// Answers window.open() with a view that has no window yet; onPopupReady makes one when WebKit
// says the view is ready to show. The handler connects itself to the new view, so a pop-up can
// open further pop-ups.
GtkWidget* onCreatePopup(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
  auto* handles = static_cast<WindowHandles*>(data);
  GtkWidget* popup = webkit_web_view_new_with_related_view(view);  // same settings, storage and session
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(onPopupReady), data);
  g_signal_connect(popup, "close", G_CALLBACK(onPopupClose), nullptr);
  g_signal_connect(popup, "create", G_CALLBACK(onCreatePopup), data);
  guardNavigation(WEBKIT_WEB_VIEW(popup), handles->guard);
  return popup;
}

// --- the main window.

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* handles = static_cast<WindowHandles*>(data);
  // The view outlives its web process, and loading into it starts a new one.
  base::logf("web view process ended (reason {}); reloading the page", static_cast<int>(reason));
  // The launch address again: a fresh network process has lost the session cookie.
  webkit_web_view_load_uri(view, handles->launch_url.c_str());
}

gboolean onDeleteMain(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* handles = static_cast<WindowHandles*>(data);
  if (!handles->hide_on_close) return FALSE;
  gtk_widget_hide(window);  // the program goes on in the background
  // TRUE stops GTK from destroying the window, so handles->window stays valid and showWindow() can
  // present it again.
  return TRUE;
}

// GLib calls this from the main loop, not inside the signal itself, so GTK calls are allowed.
// Continuing keeps the source alive, and its id valid for g_source_remove() in run.
gboolean onQuitSignal(gpointer) {
  endMainLoop();
  return G_SOURCE_CONTINUE;
}

void applyBackground(GtkWidget* window, WebKitWebView* view, const Rgba& bg) {
  // The window itself is opaque in the background colour; the web view's background keeps the
  // colour's own alpha and so shows that colour until the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window.") + kMainWindowClass + " { background-color: rgb(" +
                           std::to_string(bg.r) + "," + std::to_string(bg.g) + "," + std::to_string(bg.b) + "); }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  gtk_style_context_add_class(style, kMainWindowClass);
  // A provider added to one style context does not reach its child widgets, so the rule colours
  // the window alone.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // WebKit takes fractions, CSS takes 0 to 255: a red of 255 with alpha 51 is rgb(255,0,0) on the
  // window and 1.0 with alpha 0.2 on the view.
  const GdkRGBA rgba{bg.r / 255.0, bg.g / 255.0, bg.b / 255.0, bg.a / 255.0};
  webkit_web_view_set_background_color(view, &rgba);
}

WebKitWebContext* makeWebContext() {
  // Local storage and the rest of the pages' data outlive the process, in the user's profile.
  const std::filesystem::path data = userFolder("XDG_DATA_HOME", ".local/share") / "kestrowan" / "webview";
  const std::filesystem::path cache = userFolder("XDG_CACHE_HOME", ".cache") / "kestrowan" / "webview";
  for (const auto& dir : {data, cache}) {
    // A folder that fails is logged only; the window still opens.
    if (auto err = ensurePrivateDir(dir)) base::logf("web view folder: {}", *err);
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference. The context returned below belongs to the caller.
  g_object_unref(manager);
  // One page from the loopback bridge that never navigates away: no back/forward page cache
  // and small memory caches, which a browser keeps for many sites.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitSettings* makeSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Lets a page call window.open() without a click directly before it, for instance after waiting
  // for data.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_html5_database(settings, TRUE);
  webkit_settings_set_default_charset(settings, "utf-8");
  return settings;
}

// Returns the window unshown and with no page loaded. The handlers keep the address of `handles`,
// so it must outlive both the window and the web context.
GtkWidget* buildMainWindow(const ShellOptions& options, WindowHandles& handles) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = options.min_width;
  hints.min_height = options.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  WebKitWebContext* context = makeWebContext();
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), &handles);
  WebKitSettings* settings = makeSettings();
  // The web context can be given only while the view is constructed, so it is passed as a property
  // here.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(context);  // the view holds it from here on

  handles.window = window;
  handles.view = WEBKIT_WEB_VIEW(view);
  applyBackground(window, handles.view, options.background);
  g_signal_connect(view, "create", G_CALLBACK(onCreatePopup), &handles);
  guardNavigation(handles.view, handles.guard);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &handles);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteMain), &handles);
  // The window takes over the view's floating reference, so destroying the window releases the
  // view too.
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

class WebKitShell : public Shell {
 public:
  // Returns nothing after a normal quit or a hand-over to a running instance, and the reason when
  // start-up fails.
  std::optional<std::string> run(const ShellOptions& options) override {
    if (!options.assets || !options.bound) return "shell options lack the files or the bound object";
    auto loop = std::make_shared<GtkLoop>();
    auto handles = std::make_shared<WindowHandles>();

    // Before anything else: a second launch only hands over to the running one, and never runs
    // beside a live one, even one that does not answer.
    std::unique_ptr<SingleInstance> instance;
    if (!options.single_instance_id.empty()) {
      instance = std::make_unique<SingleInstance>(options.single_instance_id, privateRuntimeDir(),
                                                  options.single_instance_lock_dir);
      const auto outcome = instance->acquire([loop, handles] {
        // The instance is claimed before there is a window, so a call that comes early finds null
        // and does nothing.
        loop->post([handles] {
          if (handles->window) gtk_window_present(GTK_WINDOW(handles->window));
        });
      });
      if (outcome == SingleInstance::Outcome::kHandedOver) return std::nullopt;
      if (outcome != SingleInstance::Outcome::kAcquired) return "single instance: " + instance->error();
    }

    // Unlike gtk_init(), this returns on failure instead of ending the process, so the caller gets
    // a reason.
    if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display";

    auto bridge = std::make_shared<bridge::BridgeServer>(*options.assets, *options.bound);
    if (auto err = bridge->start(bridge::bridgePortFromEnv())) return err;

    // The address, guard and close behaviour are set before buildMainWindow, which passes the
    // guard to the view.
    handles->launch_url = bridge->launchUrl();
    handles->guard = NavigationGuard{bridge->origin(), options.opener};
    handles->hide_on_close = options.hide_on_close;
    GtkWidget* window = buildMainWindow(options, *handles);
    auto context = std::make_shared<WebKitContext>(loop, handles, bridge, GTK_WINDOW(window));

    const guint sigint = g_unix_signal_add(SIGINT, onQuitSignal, nullptr);
    const guint sigterm = g_unix_signal_add(SIGTERM, onQuitSignal, nullptr);

    webkit_web_view_load_uri(handles->view, handles->launch_url.c_str());
    gtk_widget_show_all(window);

    // Joined before run() returns: its owner may go away right after, even when a quit came
    // before start-up began. Its waits on the loop are let go once the loop has ended.
    std::jthread startup([on_startup = options.on_startup, context] {
      if (on_startup) on_startup(context);
    });

    gtk_main();

    // Must come before start-up is joined: a start-up thread still waiting on the loop would
    // otherwise block the quit.
    loop->end();
    g_source_remove(sigint);
    g_source_remove(sigterm);
    // Cleared before the window is destroyed, so code that tests the handles does not reach a dead
    // widget.
    handles->window = nullptr;
    handles->view = nullptr;
    gtk_widget_destroy(window);
    quitInOrder(options, instance, *bridge, startup);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Shell> makeWebKitShell() { return std::make_unique<WebKitShell>(); }

}  // namespace kestrowan::platform
