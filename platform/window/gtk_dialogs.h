#pragma once
// Open and save dialogs on GTK's native file chooser (the desktop portal where there is one).
// Callable from any thread: the dialog runs on the GTK thread and the caller waits for it.
#include <memory>

#include "platform/dialogs.h"
#include "platform/window/gtk_loop.h"

typedef struct _GtkWindow GtkWindow;

namespace kestrowan::platform {

class GtkDialogs : public Dialogs {
 public:
  // `parent` (may be null) is used only on the GTK thread, while the loop runs.
  GtkDialogs(std::shared_ptr<GtkLoop> loop, GtkWindow* parent);

  DialogResult openFile(const DialogOptions& options) override;
  DialogResult openMultipleFiles(const DialogOptions& options) override;
  DialogResult saveFile(const DialogOptions& options) override;

 private:
  enum class Kind { kOpen, kOpenMany, kSave };
  DialogResult show(Kind kind, const DialogOptions& options);

  std::shared_ptr<GtkLoop> loop_;
  GtkWindow* parent_;
};

// A glob such as "*.hwp" made to match regardless of letter case ("*.[hH][wW][pP]"), as the
// file dialogs teachers know from Windows do.
std::string caseInsensitivePattern(const std::string& pattern);

}  // namespace kestrowan::platform
