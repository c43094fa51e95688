#pragma once
// The program's own modules are loaded by base's loader (the HTTP client's module is loaded
// there too); the platform layers name it as their own.
#include "base/own_module.h"

namespace kestrowan::platform {

using base::besideExecutable;
using base::loadOwnFactory;
using base::loadOwnModule;
using base::loadOwnSymbol;

}  // namespace kestrowan::platform
