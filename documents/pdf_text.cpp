/*
 * Loads a PDF from memory with Poppler and joins the text of its pages, giving up on the whole
 * document if it is locked or one page fails.
 */
#include "documents/pdf_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

#include "documents/markdown_convert.h"

namespace kestrowan::documents {

std::optional<std::string> pdfText(const std::string& bytes, std::string& error) {
  poppler::byte_array raw(bytes.begin(), bytes.end());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&raw));
  if (!doc || doc->is_locked()) {
    error = kPdfReaderFailed;
    return std::nullopt;
  }
  std::string text;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) {
      error = kPdfTextFailed;
      return std::nullopt;
    }
    const poppler::byte_array utf8 = page->text().to_utf8();
    // Goes between pages, not after the last: three pages give two, even when a page has no text.
    if (i > 0) text += '\n';
    text.append(utf8.begin(), utf8.end());
  }
  return text;
}

}  // namespace kestrowan::documents
