#include "platform/document_engine_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/file_owner.h"
#include "base/log.h"
#include "base/unique_fd.h"

namespace kestrowan::platform {
namespace {

// The engine, or null with the reason for the log.
DocumentEngine* load(const std::filesystem::path& configured, std::string& why) {
  std::filesystem::path path = configured;
  if (path.empty()) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      why = "cannot find the program's folder: " + ec.message();
      return nullptr;
    }
    path = exe.parent_path() / kDocumentEngineModuleName;
  }
  // Checked and loaded through one descriptor, so the file checked is the file loaded.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    why = "cannot open " + path.string();
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = "cannot read " + path.string();
    return nullptr;
  }
  if (const auto not_ours = base::whyNotOurs(st, base::GroupWrite::kOwnGroupOnly)) {
    why = path.string() + " refused: " + std::string(*not_ours);
    return nullptr;
  }
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd.get());
  // Kept loaded for the life of the process: the engine's objects and threads live in it.
  void* module = ::dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = ::dlerror();
    why = error ? error : "cannot load " + path.string();
    return nullptr;
  }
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
