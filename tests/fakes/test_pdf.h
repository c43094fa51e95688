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

// A whole one-page blank PDF of exactly `size` bytes (padded with a comment), as the word
// processor prints a nearly empty form; `whole` false cuts it before its trailer, as a file the
// printer is still spooling.
inline std::string smallBlankPdf(size_t size, bool whole = true) {
  std::string pdf = "%PDF-1.4\n";
  std::string offsets[3];
  const char* objects[3] = {"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
                            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
                            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n"};
  for (int i = 0; i < 3; ++i) {
    std::string offset = std::to_string(pdf.size());
    offsets[i] = std::string(10 - offset.size(), '0') + offset;
    pdf += objects[i];
  }
  const std::string xref_at = std::to_string(pdf.size());
  std::string tail = "xref\n0 4\n0000000000 65535 f \n";
  for (const auto& o : offsets) tail += o + " 00000 n \n";
  tail += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + xref_at + "\n%%EOF\n";
  // The padding goes before the xref, so the offsets above stay true.
  const size_t room = size > pdf.size() + tail.size() + 2 ? size - pdf.size() - tail.size() - 2 : 0;
  const std::string pad = "%" + std::string(room, 'p') + "\n";
  tail.replace(tail.find("startxref\n") + 10, xref_at.size(), std::to_string(pdf.size() + pad.size()));
  pdf += pad + tail;
  if (!whole) pdf = pdf.substr(0, pdf.rfind("trailer")) + std::string(pdf.size() - pdf.rfind("trailer"), ' ');
  return pdf;
}

// A PDF of `pages` blank A4 pages, a few dozen bytes each, without a cross-reference table (the
// reader rebuilds it): a huge page count in a small file.
inline std::string blankPagesPdf(int pages) {
  std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[";
  for (int i = 0; i < pages; ++i) pdf += std::to_string(i + 3) + " 0 R ";
  pdf += "]/Count " + std::to_string(pages) + ">>endobj\n";
  for (int i = 0; i < pages; ++i) {
    pdf += std::to_string(i + 3) + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n";
  }
  return pdf + "trailer<</Root 1 0 R>>\n%%EOF\n";
}

inline void writePdf(const std::filesystem::path& path, int pages) {
  std::ofstream(path, std::ios::binary) << makePdf(pages);
}

}  // namespace kestrowan::testing
