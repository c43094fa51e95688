#include "platform/shell_factory.h"

#include <cstdlib>
#include <string_view>

#include "platform/headless_shell.h"
#include "platform/webkit_shell.h"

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
  if (!forced_headless && (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))) return makeWebKitShell();
  return makeHeadlessShell();
}

}  // namespace kestrowan::platform
