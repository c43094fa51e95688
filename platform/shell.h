#pragma once
// The desktop window shell: opens the window on the bridge's page, hands the window context to
// start-up, and runs the loop until quit.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/assets.h"
#include "bridge/call_target.h"
#include "platform/window_context.h"

namespace kestrowan::platform {

class Opener;

struct Rgba {
  unsigned char r = 0, g = 0, b = 0, a = 255;
};

struct ShellOptions {
  std::string title;
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  bool hide_on_close = true;
  Rgba background;
  const bridge::AssetMap* assets = nullptr;
  bridge::CallTarget* bound = nullptr;
  // Called once, on a thread of its own, after the window exists; run() returns only after it.
  std::function<void(std::shared_ptr<WindowContext>)> on_startup;
  std::string single_instance_id;
  // Where the window sends outside web addresses (links in answers and documents); none: refused.
  Opener* opener = nullptr;
  // Where the single-instance lock lies: beside the store it protects, which every launch on
  // these records shares whatever its runtime folder. Empty: the runtime folder.
  std::filesystem::path single_instance_lock_dir;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Blocks until the application quits; an error text when the shell could not start.
  virtual std::optional<std::string> run(const ShellOptions& options) = 0;
};

}  // namespace kestrowan::platform
