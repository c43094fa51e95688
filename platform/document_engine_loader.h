#pragma once
// Loads the document engine module from beside the executable the first time it is asked for,
// and only a module file no other user could have put or changed there.
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/document_engine.h"

namespace kestrowan::platform {

class DocumentEngineLoader : public DocumentEngineSource {
 public:
  // `module` empty: libkestrowan_documents.so in the executable's folder.
  explicit DocumentEngineLoader(std::filesystem::path module = {}) : module_(std::move(module)) {}
  DocumentEngine* engine(std::string& error) override;

 private:
  const std::filesystem::path module_;
  std::mutex mu_;
  DocumentEngine* engine_ = nullptr;  // owned by the module, which stays loaded
};

}  // namespace kestrowan::platform
