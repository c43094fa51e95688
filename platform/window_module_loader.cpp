#include "platform/window_module.h"

#include "base/own_module.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> loadWindowShell(std::string& error, const std::filesystem::path& module) {
  // The window's threads and callbacks live in the module, which stays loaded.
  const auto factory =
      base::loadOwnFactory<Shell* (*)()>(module, kWindowModuleName, "kestrowan_make_window_shell", "window shell", error);
  return factory ? std::unique_ptr<Shell>(factory()) : nullptr;
}

}  // namespace kestrowan::platform
