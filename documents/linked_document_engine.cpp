#include "documents/linked_document_engine.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include "documents/document_engine.h"
#include "documents/markdown_convert.h"
#include "documents/odt_text.h"
#include "documents/stitch_images.h"
#include "hwp/hwpx_automation.h"

namespace kestrowan::documents {

std::unique_ptr<hwp::HwpAutomation> LinkedDocumentEngine::makeAutomation() {
  return std::make_unique<hwp::HwpxAutomation>();
}

int LinkedDocumentEngine::runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runDocumentEngine(args, out, err);
}

std::string LinkedDocumentEngine::stitchImages(const std::vector<std::string>& paths, const std::string& output_path) {
  return documents::stitchImages(paths, output_path);
}

std::optional<std::string> LinkedDocumentEngine::odtText(const std::string& bytes, std::string& error) {
  return readOdtText(bytes, error);
}

std::optional<std::string> LinkedDocumentEngine::pdfText(const std::string& bytes, std::string& error) {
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
    if (i > 0) text += '\n';
    text.append(utf8.begin(), utf8.end());
  }
  return text;
}

}  // namespace kestrowan::documents
