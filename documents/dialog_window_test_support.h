#pragma once
// A window for tests whose dialogs answer what the test queued.
#include "platform/scripted_dialogs.h"
#include "platform/window_context.h"

namespace kestrowan::documents::testing {

class DialogWindow : public platform::WindowContext {
 public:
  void emitEvent(const std::string&, const base::Json&) override {}
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void quit() override {}
  platform::Dialogs& dialogs() override { return scripted; }
  platform::ScriptedDialogs scripted;
};

}  // namespace kestrowan::documents::testing
