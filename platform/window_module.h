#pragma once
// The window shell lives in a module of its own (libkestrowan_window.so beside the executable),
// loaded only when a window is to be shown, so a headless start does not pay for loading and
// linking the GTK and WebKit libraries. The module resolves the bridge, the lock and the
// logger against the executable.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell.h"

extern "C" kestrowan::platform::Shell* kestrowan_make_window_shell();

namespace kestrowan::platform {

inline constexpr char kWindowModuleName[] = "libkestrowan_window.so";

// The window shell, or null with `error` set when the module cannot be loaded or its file could
// have been put or changed by another user. `module` empty: the one beside the executable.
std::unique_ptr<Shell> loadWindowShell(std::string& error, const std::filesystem::path& module = {});

}  // namespace kestrowan::platform
