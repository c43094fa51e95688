#include "platform/document_engine_loader.h"

#include "base/log.h"
#include "base/own_module.h"

namespace kestrowan::platform {

DocumentEngine* DocumentEngineLoader::engine(std::string& error) {
  std::lock_guard lock(mu_);
  // Asked again after a failure: the module may have been put right meanwhile.
  if (!engine_) {
    std::string why;
    // The engine's objects and threads live in the module, which stays loaded.
    const auto factory = base::loadOwnFactory<DocumentEngine* (*)()>(module_, kDocumentEngineModuleName,
                                                                     "kestrowan_document_engine", "document engine", why);
    if (factory) engine_ = factory();
    if (!engine_) base::logf("[Documents] the document engine is unavailable: {}", why);
  }
  if (!engine_) error = kDocumentEngineUnavailable;
  return engine_;
}

}  // namespace kestrowan::platform
