#include "platform/shell_factory.h"

#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "platform/headless_shell.h"
#include "platform/window_module.h"

namespace kestrowan::platform {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::unique_ptr<Shell> makeShell() {
  const char* headless = std::getenv("KESTROWAN_HEADLESS");
  const bool forced_headless = headless && std::string_view(headless) == "1";
  if (!forced_headless && (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))) {
    std::string error;
    if (auto shell = loadWindowShell(error)) return shell;
    // Without its window the program still serves the page, to be opened in a browser.
    base::logf("[Shell] no window ({}); serving the page without one", error);
  }
  return makeHeadlessShell();
}

}  // namespace kestrowan::platform
