#pragma once
#include "bridge/assets.h"

namespace kestrowan::app {

// The built user interface (frontend/dist), compiled into the program.
const bridge::AssetMap& embeddedAssets();

}  // namespace kestrowan::app
