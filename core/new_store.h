#pragma once
// A first start writes the new store whole rather than running the schema statements on an empty
// file, which is most of creating it.
#include <filesystem>
#include <span>

#include "core/new_store_image.h"

namespace kestrowan::core {

// Puts `image` at `file`, private to the user, unless something is there already (a file, a
// link, a folder: nothing is replaced or followed) or a log of an earlier store is beside it. The name appears only with every byte on
// disk, so a crash leaves no half store. False when nothing was written (then an empty private
// file is made as before, and the statements prepare it).
bool createStoreFromImage(const std::filesystem::path& file, std::span<const unsigned char> image = kNewStoreImage);

}  // namespace kestrowan::core
