#pragma once
// The desktop window: a GTK 3 window with a WebKitGTK 4.1 web view on the bridge's page. The
// GTK main loop runs on the thread that calls Shell::run; window-context calls from other
// threads are posted to it.
#include <memory>

#include "platform/gtk_loop.h"
#include "platform/shell.h"
#include "platform/window_context.h"

namespace kestrowan::platform {

// The window context of the GTK shell; other GTK parts (the tray) run on its loop.
class GtkWindowContext : public WindowContext {
 public:
  virtual std::shared_ptr<GtkLoop> gtkLoop() const = 0;
};

std::unique_ptr<Shell> makeWebKitShell();

}  // namespace kestrowan::platform
