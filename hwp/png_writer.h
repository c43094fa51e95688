#pragma once
// Images to PNG files with libpng's fast settings (pages are mostly blank paper), row by row so
// that a caller never needs more than one row in memory.
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrowan::hwp {

// How the rows handed to the writer hold their pixels.
enum class PngRowLayout {
  kBgrx,  // 32-bit pixels in memory order B, G, R, X (cairo's and poppler's); written as RGB
  kRgba,  // 8-bit R, G, B, A; written as RGBA
};

// Hands out the rows from the top, one call per row. A null row, with `why` set, stops the writing.
class PngRowSource {
 public:
  virtual ~PngRowSource() = default;
  virtual const uint8_t* row(uint32_t y, std::string& why) = 0;
};

// The error text, empty on success: the source's own `why` when it stopped the writing.
std::string writePng(const std::filesystem::path& path, uint32_t width, uint32_t height, PngRowLayout layout,
                     PngRowSource& rows);

// `pixels` rows of `stride` bytes in the B, G, R, X layout; the fourth byte is dropped.
std::string writeBgrxPng(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                         size_t stride);

}  // namespace kestrowan::hwp
