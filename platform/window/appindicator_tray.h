#pragma once
// The notification-area icon on libayatana-appindicator3, its GTK work done on the window's loop.
#include <memory>

#include "platform/tray.h"
#include "platform/window/gtk_loop.h"

namespace kestrowan::platform {

std::unique_ptr<Tray> makeAppIndicatorTray(std::shared_ptr<GtkLoop> loop);

}  // namespace kestrowan::platform
