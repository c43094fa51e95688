#include <dlfcn.h>

#include <filesystem>

#include "platform/window_module.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> loadWindowShell(std::string& error) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find the program's folder: " + ec.message();
    return nullptr;
  }
  const std::string path = (exe.parent_path() / kWindowModuleName).string();
  // Kept loaded for the life of the process: the window's threads and callbacks live in it.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    error = why ? why : "cannot load " + path;
    return nullptr;
  }
  using Factory = Shell* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(module, "kestrowan_make_window_shell"));
  if (!factory) {
    error = path + " has no window shell";
    return nullptr;
  }
  return std::unique_ptr<Shell>(factory());
}

}  // namespace kestrowan::platform
