/*
 * Forwards each call of the platform engine interface to the function in this program that does
 * the work, keeping no state of its own. Results and error strings pass through unchanged.
 */
#include "documents/linked_document_engine.h"

#include "documents/document_engine.h"
#include "documents/odt_text.h"
#include "documents/pdf_text.h"
#include "documents/stitch_images.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_layout.h"

namespace kestrowan::documents {

std::unique_ptr<hwp::HwpAutomation> LinkedDocumentEngine::makeAutomation() {
  return std::make_unique<hwp::HwpxAutomation>();
}

int LinkedDocumentEngine::runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runDocumentEngine(args, out, err);
}

std::string LinkedDocumentEngine::stitchImages(const std::vector<std::string>& paths, const std::string& output_path) {
  // The namespace is needed: inside the class the bare name finds this member, which would call
  // itself without end. The same holds for pdfText below.
  return documents::stitchImages(paths, output_path);
}

std::optional<std::string> LinkedDocumentEngine::odtText(const std::string& bytes, std::string& error) {
  return readOdtText(bytes, error);
}

std::optional<std::string> LinkedDocumentEngine::pdfText(const std::string& bytes, std::string& error) {
  return documents::pdfText(bytes, error);
}

void LinkedDocumentEngine::warmUp() { hwp::warmUpLayout(); }

}  // namespace kestrowan::documents
