#include "platform/document_engine_loader.h"

#include <dlfcn.h>

#include "base/log.h"
#include "platform/own_module.h"

namespace kestrowan::platform {
namespace {

// The engine, or null with the reason for the log.
DocumentEngine* load(const std::filesystem::path& configured, std::string& why) {
  const std::filesystem::path path =
      configured.empty() ? besideExecutable(kDocumentEngineModuleName, why) : configured;
  if (path.empty()) return nullptr;
  // Kept loaded for the life of the process: the engine's objects and threads live in it.
  void* module = loadOwnModule(path, why);
  if (!module) return nullptr;
  using Factory = DocumentEngine* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(module, "kestrowan_document_engine"));
  if (!factory) {
    why = path.string() + " has no document engine";
    return nullptr;
  }
  return factory();
}

}  // namespace

DocumentEngine* DocumentEngineLoader::engine(std::string& error) {
  std::lock_guard lock(mu_);
  // Asked again after a failure: the module may have been put right meanwhile.
  if (!engine_) {
    std::string why;
    engine_ = load(module_, why);
    if (!engine_) base::logf("[Documents] the document engine is unavailable: {}", why);
  }
  if (!engine_) error = kDocumentEngineUnavailable;
  return engine_;
}

}  // namespace kestrowan::platform
