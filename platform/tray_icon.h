#pragma once
// The notification-area icon, embedded: a 64 x 64 PNG (its source is tray_icon.png beside this file).
#include <string_view>

namespace kestrowan::platform {

std::string_view trayIconPng();

}  // namespace kestrowan::platform
