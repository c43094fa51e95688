#pragma once
// For tests: a small A4 PDF of `pages` pages drawn with cairo, each page carrying its number.
#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrowan::testing {

inline cairo_status_t appendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

inline std::string makePdf(int pages) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendPdf, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int i = 1; i <= pages; ++i) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 72, 100);
    cairo_set_font_size(cr, 24);
    cairo_show_text(cr, ("page " + std::to_string(i)).c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

inline void writePdf(const std::filesystem::path& path, int pages) {
  std::ofstream(path, std::ios::binary) << makePdf(pages);
}

}  // namespace kestrowan::testing
