#pragma once
// The notification-area icon and its menu. run() is the icon's loop: it calls on_ready, lives
// until quit(), then calls on_exit. Menu clicks are taken one at a time with waitClick().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_context.h"

namespace kestrowan::platform {

class Tray {
 public:
  virtual ~Tray() = default;
  // Blocks the calling thread until quit().
  virtual void run(std::function<void()> on_ready, std::function<void()> on_exit) = 0;
  virtual void setIcon(std::string_view png) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setTooltip(const std::string& tooltip) = 0;
  // Appends an item to the menu; its id is its position (0, 1, ...).
  virtual int addMenuItem(const std::string& title, const std::string& tooltip) = 0;
  // The id of the next clicked item, in click order; nullopt once the loop has ended.
  virtual std::optional<int> waitClick() = 0;
  virtual void quit() = 0;
};

// The window's own icon (libayatana-appindicator3 for the GTK window); without a window (the
// headless shell) a tray without an icon whose run() returns at once without calling either
// callback, so the program goes on until a signal ends it.
std::unique_ptr<Tray> makeTray(WindowContext& ctx);

}  // namespace kestrowan::platform
