#pragma once
// The document engine itself, as the module hands it out; tests and tools link it in directly.
#include "platform/document_engine.h"

namespace kestrowan::documents {

class LinkedDocumentEngine : public platform::DocumentEngine {
 public:
  std::unique_ptr<hwp::HwpAutomation> makeAutomation() override;
  int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) override;
  std::string stitchImages(const std::vector<std::string>& paths, const std::string& output_path) override;
  std::optional<std::string> odtText(const std::string& bytes, std::string& error) override;
  std::optional<std::string> pdfText(const std::string& bytes, std::string& error) override;
  void warmUp() override;
};

// Always the linked engine.
class LinkedEngineSource : public platform::DocumentEngineSource {
 public:
  platform::DocumentEngine* engine(std::string&) override { return &engine_; }

 private:
  LinkedDocumentEngine engine_;
};

}  // namespace kestrowan::documents
