#pragma once
// What the back end may do with the open window: the "window context" handed to start-up.
#include <memory>
#include <string>

#include "base/json.h"

namespace kestrowan::platform {

class Dialogs;
class Tray;

class WindowContext {
 public:
  virtual ~WindowContext() = default;
  // Sends a named event with one payload to the page.
  virtual void emitEvent(const std::string& name, const base::Json& payload) = 0;
  // Shows and raises the window, also when it was hidden.
  virtual void showWindow() = 0;
  virtual void setAlwaysOnTop(bool on_top) = 0;
  // Ends the shell's loop; Shell::run then returns.
  virtual void quit() = 0;
  virtual Dialogs& dialogs() = 0;
  // The notification-area icon for this window; by default one without an icon (see makeTray).
  virtual std::unique_ptr<Tray> makeTray();
};

}  // namespace kestrowan::platform
