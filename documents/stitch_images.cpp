/*
 * Stacks PNG pages in two passes. stitchImages first reads just the headers to fix the canvas
 * size, which the writer is given before any row; PageRows then hands over the rows, decoding a
 * page when its first row is due and dropping the one before. An empty text means success in the
 * helpers too, and the first page that fails ends the work.
 */
#include "documents/stitch_images.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "hwp/png_writer.h"

namespace kestrowan::documents {
namespace {

constexpr png_uint_32 kChannels = 4;

// One page read whole (the simplified reader), as 8-bit RGBA.
struct Page {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> pixels;
};

std::string readHeader(const std::string& path, Page& page) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return path + ": " + image.message;
  page.width = image.width;
  page.height = image.height;
  png_image_free(&image);
  return {};
}

std::string readPixels(const std::string& path, Page& page) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return path + ": " + image.message;
  image.format = PNG_FORMAT_RGBA;
  page.width = image.width;
  page.height = image.height;
  try {
    page.pixels.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return path + ": out of memory";
  }
  if (!png_image_finish_read(&image, nullptr, page.pixels.data(), 0, nullptr)) {
    std::string why = path + ": " + image.message;
    png_image_free(&image);
    return why;
  }
  return {};
}

class PageRows : public hwp::PngRowSource {
 public:
  PageRows(const std::vector<std::string>& paths, png_uint_32 width)
      : paths_(paths), row_(static_cast<size_t>(width) * kChannels) {}
  const uint8_t* row(uint32_t, std::string& why) override {
    // Height and counters start at 0, so the first call loads the first page. The row number
    // passed in is ignored: rows must be asked for once each, top to bottom.
    while (next_row_ >= page_.height) {
      if (next_page_ >= paths_.size()) {
        why = "pages ended early";
        return nullptr;
      }
      page_ = Page{};
      if (std::string e = readPixels(paths_[next_page_++], page_); !e.empty()) {
        why = e;
        return nullptr;
      }
      next_row_ = 0;
    }
    const size_t used = static_cast<size_t>(page_.width) * kChannels;
    std::memcpy(row_.data(), page_.pixels.data() + used * next_row_, used);
    // A 40 pixel page on a 100 pixel canvas copies 160 bytes and zeroes the other 240. Without
    // this, a narrow page would show leftovers of a wider one, as row_ is reused.
    std::memset(row_.data() + used, 0, row_.size() - used);
    ++next_row_;
    return row_.data();
  }

 private:
  const std::vector<std::string>& paths_;
  std::vector<png_byte> row_;
  Page page_;
  size_t next_page_ = 0;
  png_uint_32 next_row_ = 0;
};

}  // namespace

std::string stitchImages(const std::vector<std::string>& paths, const std::string& output_path) {
  if (paths.empty()) return "no page images";
  png_uint_32 width = 0;
  uint64_t height = 0;
  for (const std::string& path : paths) {
    Page page;
    if (std::string e = readHeader(path, page); !e.empty()) return e;
    width = std::max(width, page.width);
    height += page.height;
  }
  // Two pages of 1500000000 rows add up to 3000000000, over the PNG limit of 2147483647. The
  // 64-bit sum holds that without wrapping, and this check makes the cast below lossless.
  if (height > PNG_UINT_31_MAX) return "stitched image too tall";

  PageRows rows(paths, width);
  return hwp::writePng(output_path, width, static_cast<png_uint_32>(height), hwp::PngRowLayout::kRgba, rows);
}

}  // namespace kestrowan::documents
