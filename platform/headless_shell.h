#pragma once
// The shell without a window: serves the bridge, prints the launch address on a line of its own
// and runs until quit() or SIGINT/SIGTERM.
#include <memory>

#include "platform/shell.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> makeHeadlessShell();

}  // namespace kestrowan::platform
