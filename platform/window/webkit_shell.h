#pragma once
// The desktop window: a GTK 3 window with a WebKitGTK 4.1 web view on the bridge's page. The
// GTK main loop runs on the thread that calls Shell::run; window-context calls from other
// threads are posted to it.
#include <memory>

#include "platform/shell.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> makeWebKitShell();

}  // namespace kestrowan::platform
