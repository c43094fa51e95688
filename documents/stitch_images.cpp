#include "documents/stitch_images.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

namespace kestrowan::documents {
namespace {

constexpr png_uint_32 kChannels = 4;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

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

// libpng reports through longjmp; the message is kept here for the caller.
struct WriteError {
  char text[256] = {};
};

void onError(png_structp png, png_const_charp message) {
  auto* error = static_cast<WriteError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
}
void onWarning(png_structp, png_const_charp) {}

// Supplies the canvas row by row; false (with `why` set) stops the writing.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual bool fill(png_bytep row, std::string& why) = 0;
};

// Kept free of objects with destructors between setjmp and its end, as longjmp skips them.
bool writeRows(FILE* out, png_uint_32 width, png_uint_32 height, RowSource& source, png_bytep row, WriteError& error,
               std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Pages are mostly blank paper: light filtering and compression keep long documents quick.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    if (!source.fill(row, why)) png_error(png, "page unreadable");
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

class PageRows : public RowSource {
 public:
  PageRows(const std::vector<std::string>& paths, png_uint_32 width) : paths_(paths), width_(width) {}
  bool fill(png_bytep row, std::string& why) override {
    while (next_row_ >= page_.height) {
      if (next_page_ >= paths_.size()) {
        why = "pages ended early";
        return false;
      }
      page_ = Page{};
      if (std::string e = readPixels(paths_[next_page_++], page_); !e.empty()) {
        why = e;
        return false;
      }
      next_row_ = 0;
    }
    const size_t used = static_cast<size_t>(page_.width) * kChannels;
    std::memcpy(row, page_.pixels.data() + used * next_row_, used);
    std::memset(row + used, 0, static_cast<size_t>(width_) * kChannels - used);
    ++next_row_;
    return true;
  }

 private:
  const std::vector<std::string>& paths_;
  const png_uint_32 width_;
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
  if (height > PNG_UINT_31_MAX) return "stitched image too tall";

  std::unique_ptr<FILE, FileCloser> out(std::fopen(output_path.c_str(), "wb"));
  if (!out) return "open " + output_path + ": " + std::strerror(errno);
  std::vector<png_byte> row(static_cast<size_t>(width) * kChannels);
  PageRows source(paths, width);
  WriteError error;
  std::string why;
  const bool written = writeRows(out.get(), width, static_cast<png_uint_32>(height), source, row.data(), error, why);
  const bool closed = std::fclose(out.release()) == 0;
  if (!written) return why.empty() ? std::string("png: ") + error.text : why;
  if (!closed) return "write " + output_path + ": " + std::strerror(errno);
  return {};
}

}  // namespace kestrowan::documents
