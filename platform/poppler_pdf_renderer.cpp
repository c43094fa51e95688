// The page renderer itself, part of the document engine: run in the child that
// ChildPdfRenderer starts.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

#include "base/log.h"
#include "hwp/hwpx_layout.h"
#include "hwp/png_writer.h"
#include "platform/pdf_renderer.h"

namespace kestrowan::platform {

namespace fs = std::filesystem;

// Reports progress as text lines in run.output: PAGECOUNT once the document is open, then one PAGE
// line per finished file, with an ERROR line last if something stops it. A document without pages
// gives PAGECOUNT:0 and no error.
PdfRenderRun PopplerPdfRenderer::render(const fs::path& pdf, const fs::path& out_dir) {
  // poppler's own complaints go to the log rather than to standard error.
  static const bool routed = [] {
    poppler::set_debug_error_function([](const std::string& text, void*) { base::logf("[PdfConv] poppler: {}", text); },
                                      nullptr);
    return true;
  }();
  (void)routed;
  PdfRenderRun run;
  auto fail = [&run](const std::string& why) {
    run.output += "ERROR:" + why + "\n";
    run.error = why;
    return run;
  };
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  if (!doc) return fail("PDF 문서를 열 수 없습니다");
  if (doc->is_locked()) return fail("암호가 걸린 PDF 문서입니다");
  const int count = doc->pages();
  run.output += "PAGECOUNT:" + std::to_string(count) + "\n";
  // For documents over a limit: also has the page images in out_dir removed and sets run.reason,
  // which fail leaves untouched.
  auto refuse = [&](const char* reason) {
    removePageImages(out_dir);
    run.reason = reason;
    return fail(reason);
  };
  if (count > kMaxPdfPages) return refuse(kPdfReasonTooManyPages);
  uintmax_t written = 0;
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) return fail("page " + std::to_string(i + 1) + " cannot be read");
    const poppler::rectf box = page->page_rect();
    // Page sizes are in points, 72 to the inch: at 144 dpi the scale would be 2, and a 612 by 792
    // page would need 1224 * 1584 = 1938816 pixels.
    const double scale = hwp::kHwpxPageImageDpi / 72.0;
    // Written as a negated <= so that a NaN size is refused too, and placed before render_page so
    // that no oversized bitmap is allocated.
    if (!(box.width() * scale * box.height() * scale <= kMaxPdfPagePixels))
      return fail("page " + std::to_string(i + 1) + " is too large to render");
    const poppler::image image = renderer.render_page(page.get(), hwp::kHwpxPageImageDpi, hwp::kHwpxPageImageDpi);
    if (!image.is_valid()) return fail("page " + std::to_string(i + 1) + " cannot be rendered");
    const fs::path file = out_dir / pdfPageImageName(i + 1);
    // On a little-endian machine argb32 lies in memory as B, G, R, A, the order the writer
    // expects; bytes_per_row carries any row padding.
    const std::string why = hwp::writeBgrxPng(file, reinterpret_cast<const uint8_t*>(image.const_data()), image.width(),
                                         image.height(), image.bytes_per_row());
    if (!why.empty()) return fail(why);
    std::error_code ec;
    written += fs::file_size(file, ec);
    // Checked after each page, so rendering stops at the first file that takes the total over the
    // limit.
    if (written > kMaxPdfPageImagesBytes) return refuse(kPdfReasonTooLarge);
    run.output += "PAGE:" + file.string() + "\n";
  }
  return run;
}

}  // namespace kestrowan::platform
