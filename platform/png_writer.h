#pragma once
// Opaque pages to PNG files with libpng's fast settings (pages are mostly blank paper).
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrowan::platform {

// `pixels` rows of 32-bit pixels in memory order B, G, R, X (cairo's and poppler's layout);
// the fourth byte is dropped. The error text, empty on success.
std::string writeBgrxPng(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                         size_t stride);

}  // namespace kestrowan::platform
