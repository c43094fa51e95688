#pragma once
#include <memory>

#include "platform/shell.h"

namespace kestrowan::platform {

// The window shell when a display is there, else (or with KESTROWAN_HEADLESS=1) the headless one.
std::unique_ptr<Shell> makeShell();

}  // namespace kestrowan::platform
