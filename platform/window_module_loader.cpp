#include <dlfcn.h>

#include "platform/own_module.h"
#include "platform/window_module.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> loadWindowShell(std::string& error, const std::filesystem::path& module) {
  const std::filesystem::path path = module.empty() ? besideExecutable(kWindowModuleName, error) : module;
  if (path.empty()) return nullptr;
  // Kept loaded for the life of the process: the window's threads and callbacks live in it.
  void* handle = loadOwnModule(path, error);
  if (!handle) return nullptr;
  using Factory = Shell* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(handle, "kestrowan_make_window_shell"));
  if (!factory) {
    error = path.string() + " has no window shell";
    return nullptr;
  }
  return std::unique_ptr<Shell>(factory());
}

}  // namespace kestrowan::platform
