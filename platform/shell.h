#pragma once
// The desktop window shell: opens the window on the bridge's page, hands the window context to
// start-up, and runs the loop until quit.
#include <chrono>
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
  // Called once when quitting begins, after the single-instance listener has closed and before
  // the bridge stops: the application asks everything it runs to end. Returns the one moment by
  // which the bridge's connections, the calls and the application's threads are to have ended;
  // without it, kDefaultStopPatience from then.
  std::function<std::chrono::steady_clock::time_point()> on_quit;
  // Called once after the bridge has stopped and start-up has been joined, before the
  // single-instance lock goes: the application ends its threads and closes its stores, so that a
  // launch waiting for the lock opens closed stores.
  std::function<void()> on_stopped;
};

inline constexpr auto kDefaultStopPatience = std::chrono::seconds(4);

class Shell {
 public:
  virtual ~Shell() = default;
  // Blocks until the application quits; an error text when the shell could not start.
  virtual std::optional<std::string> run(const ShellOptions& options) = 0;
};

}  // namespace kestrowan::platform
