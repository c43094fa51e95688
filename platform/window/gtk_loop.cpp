#include "platform/window/gtk_loop.h"

#include <glib.h>

namespace kestrowan::platform {
namespace {

gboolean runPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void freePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool GtkLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (ended_) return false;
  }
  // GLib takes a plain pointer with a destroy notify; the closure is freed by freePosted.
  auto* data = std::make_unique<std::function<void()>>(std::move(fn)).release();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runPosted, data, freePosted);
  return true;
}

bool GtkLoop::onLoopThread() const { return g_main_context_is_owner(g_main_context_default()); }

bool GtkLoop::ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

void GtkLoop::end() {
  std::lock_guard lock(mu_);
  ended_ = true;
}

}  // namespace kestrowan::platform
