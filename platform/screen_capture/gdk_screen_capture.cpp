// The entry of the screen-capture module. GDK is used from one thread at a time: when a GTK
// loop runs (the program shows its window), the capture is posted to the loop's thread;
// otherwise the calling thread takes the main context and captures itself.
#include <gdk/gdk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/screen_capture.h"

namespace {

struct Capture {
  std::string png;
  std::string error;
  bool ok = false;
};

std::string noDisplayCause() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return "no display: DISPLAY is not set";
  return std::string("cannot open display: ") + (x11 && *x11 ? x11 : wayland);
}

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// Runs on the thread that may use GDK now.
Capture captureNow() {
  Capture c;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    if (!gdk_init_check(nullptr, nullptr) || !(display = gdk_display_get_default())) {
      c.error = noDisplayCause();
      return c;
    }
  }
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) {
    c.error = "the display has no root window";
    return c;
  }
  GdkRectangle area{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) gdk_monitor_get_geometry(primary, &area);
  const std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height));
  if (!pixbuf) {
    c.error = "the screen could not be read";
    return c;
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr)) {
    c.error = std::string("png encoding failed: ") + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return c;
  }
  c.png.assign(buffer, size);
  g_free(buffer);
  c.ok = true;
  return c;
}

struct Posted {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Capture result;
};

gboolean runPosted(gpointer data) {
  auto* posted = static_cast<std::shared_ptr<Posted>*>(data);
  Capture c = captureNow();
  std::lock_guard lock((*posted)->mu);
  (*posted)->result = std::move(c);
  (*posted)->done = true;
  (*posted)->cv.notify_all();
  return G_SOURCE_REMOVE;
}

void freePosted(gpointer data) { delete static_cast<std::shared_ptr<Posted>*>(data); }

std::mutex& captureMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

extern "C" bool kestrowan_capture_screen_png(std::string* png, std::string* error) {
  std::lock_guard serial(captureMutex());
  GMainContext* main = g_main_context_default();
  Capture c;
  if (g_main_context_acquire(main)) {
    c = captureNow();
    g_main_context_release(main);
  } else {
    // The window's loop owns the context: GDK belongs to its thread.
    auto posted = std::make_shared<Posted>();
    g_main_context_invoke_full(main, G_PRIORITY_DEFAULT, runPosted, std::make_unique<std::shared_ptr<Posted>>(posted).release(), freePosted);
    std::unique_lock lock(posted->mu);
    if (!posted->cv.wait_for(lock, std::chrono::seconds(10), [&] { return posted->done; })) {
      c.error = "the window did not answer within 10 seconds";
    } else {
      c = std::move(posted->result);
    }
  }
  *png = std::move(c.png);
  *error = std::move(c.error);
  return c.ok;
}
