/*
 * Checks the Markdown conversion against PDFs drawn in memory with cairo, so position and size of
 * each text are known exactly. One test covers order, paragraphs and heading levels; the other
 * covers the two kinds of empty outcome.
 */
#include "documents/pdf_markdown.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include "tests/fakes/test_pdf.h"

namespace kestrowan::documents {
namespace {

struct Text {
  double x, y, size;
  const char* text;
};

// Drawn in the order given, which is not the order the text is read in.
std::string pdfOf(const std::vector<std::vector<Text>>& pages) {
  std::string bytes;
  // The page is A4 in points, and y grows downwards from the top edge.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(kestrowan::testing::appendPdf, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Noto Sans CJK KR", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (const auto& page : pages) {
    for (const Text& t : page) {
      cairo_set_font_size(cr, t.size);
      cairo_move_to(cr, t.x, t.y);
      cairo_show_text(cr, t.text);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface writes out the rest of the PDF, so `bytes` is complete only after this.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

TEST(PdfMarkdown, ReadingOrderParagraphsAndHeadingsBySize) {
  // Size 11 holds the most text, so 24 and 16 pass the 13.2 limit and become levels 1 and 2.
  const std::string pdf = pdfOf({
      {{72, 240, 11, "도시락과 물통을 챙깁니다."},
       {72, 154, 11, "The bus leaves at half past nine."},
       {72, 140, 11, "Students meet at the gate at nine."},
       {72, 200, 16, "준비물"},
       {72, 100, 24, "Field Trip Plan"}},
      {{200, 100, 11, "world"}, {72, 100, 11, "hello"}},
  });
  EXPECT_EQ(pdfMarkdown(pdf),
            "# Field Trip Plan\n\n"
            "Students meet at the gate at nine. The bus leaves at half past nine.\n\n"
            "## 준비물\n\n"
            "도시락과 물통을 챙깁니다.\n\n"
            "hello world\n");
}

TEST(PdfMarkdown, DamagedOrTextlessFiles) {
  EXPECT_EQ(pdfMarkdown("%PDF-1.4\nnot really"), std::nullopt);
  // One blank page is still a PDF that opens, hence "" and not nullopt.
  EXPECT_EQ(pdfMarkdown(pdfOf({{}})), "");
}

}  // namespace
}  // namespace kestrowan::documents
