// The entry of the window module, which the program loads only when it shows a window: the
// headless program never maps the GTK and WebKit libraries.
#include "platform/window/webkit_shell.h"
#include "platform/window_module.h"

extern "C" kestrowan::platform::Shell* kestrowan_make_window_shell() {
  return kestrowan::platform::makeWebKitShell().release();
}
