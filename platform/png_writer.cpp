/*
 * Streams the caller's pixels to a PNG file row by row, without building a second full image. The
 * outer function owns the FILE and the error buffer, the inner one the libpng structs. A libpng
 * failure stores its message in that buffer and jumps back into the inner function, which frees
 * the structs and returns false. The outer one then turns the buffer into the returned text.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace kestrowan::platform {
namespace {

struct WriteError {
  char text[256] = {};
};
void onError(png_structp png, png_const_charp message) {
  auto* error = static_cast<WriteError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
}
void onWarning(png_structp, png_const_charp) {}

// Free of objects with destructors between setjmp and its end, as longjmp skips them.
bool writeRows(FILE* out, const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, WriteError& error) {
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
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // The transforms come after the header, which already declares three channels: memory bytes 10
  // 20 30 FF leave as 30 20 10.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string writeBgrxPng(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                         size_t stride) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) return "cannot create " + path.string();
  WriteError error;
  if (!writeRows(out.get(), pixels, width, height, stride, error)) {
    return error.text[0] ? error.text : "PNG write failed";
  }
  // Buffered bytes reach the system here, where a failure can still be returned; the closing
  // deleter's result is dropped.
  if (std::fflush(out.get()) != 0) return "cannot write " + path.string();
  return "";
}

}  // namespace kestrowan::platform
