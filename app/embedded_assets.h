#pragma once
#include "platform/assets.h"

namespace kestrowan::app {

// The built user interface (frontend/dist), compiled into the program.
const platform::AssetMap& embeddedAssets();

}  // namespace kestrowan::app
