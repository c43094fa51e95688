#pragma once
// The bytes of a new secure store, made at build time by the program's own schema statements
// (tools/make_store_image.cpp): the tables, the added columns, the settings table and the mark.
#include <span>

namespace kestrowan::core {

extern const std::span<const unsigned char> kNewStoreImage;

}  // namespace kestrowan::core
