/*
 * Writes pixel rows to a PNG file and turns failures into an error text. writePng opens the file
 * and owns the strings, while writeRows drives libpng and asks the row source for one row at a
 * time. libpng errors and a stopped source leave by the same jump back into writeRows, and
 * writePng then picks the message. writeBgrxPng wraps a block of memory as such a source.
 */
#include "hwp/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrowan::hwp {
namespace {

// libpng reports through longjmp; the message is kept here for the caller, not printed.
struct WriteError {
  char text[256] = {};
};
void onError(png_structp png, png_const_charp message) {
  auto* error = static_cast<WriteError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  // libpng does not allow an error handler to return; this lands at the setjmp in writeRows.
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Free of objects with destructors between setjmp and its end, as longjmp skips them.
bool writeRows(FILE* out, png_uint_32 width, png_uint_32 height, PngRowLayout layout, PngRowSource& rows,
               WriteError& error, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Zero on the first pass, non-zero after a jump from onError. png and info are not changed after
  // this point, so their values still hold when the clean-up runs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  const int colour = layout == PngRowLayout::kBgrx ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, width, height, 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  if (layout == PngRowLayout::kBgrx) {
    // Set after the header is written, these affect just the rows: bytes 1, 2, 3, 99 go out as 3,
    // 2, 1.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* row = rows.row(y, why);
    // Takes the same way out as libpng's own errors, so the clean-up stays in one place.
    if (!row) png_error(png, "row source stopped");
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

class BgrxRows : public PngRowSource {
 public:
  BgrxRows(const uint8_t* pixels, size_t stride) : pixels_(pixels), stride_(stride) {}
  const uint8_t* row(uint32_t y, std::string&) override { return pixels_ + stride_ * y; }

 private:
  const uint8_t* const pixels_;
  const size_t stride_;
};

}  // namespace

std::string writePng(const std::filesystem::path& path, uint32_t width, uint32_t height, PngRowLayout layout,
                     PngRowSource& rows) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) return "cannot create " + path.string() + ": " + std::strerror(errno);
  WriteError error;
  std::string why;
  if (!writeRows(out.get(), width, height, layout, rows, error, why)) {
    // The source's reason goes first, as the text from libpng would merely say that the source
    // stopped.
    if (!why.empty()) return why;
    return error.text[0] ? std::string("png: ") + error.text : "PNG write failed";
  }
  // Buffered bytes may reach the disk only now, so the result of closing counts as a write error.
  // The release keeps the pointer from closing the file again.
  if (std::fclose(out.release()) != 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return "";
}

std::string writeBgrxPng(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                         size_t stride) {
  BgrxRows rows(pixels, stride);
  return writePng(path, width, height, PngRowLayout::kBgrx, rows);
}

}  // namespace kestrowan::hwp
