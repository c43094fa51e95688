#include "base/own_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/file_owner.h"
#include "base/unique_fd.h"

namespace kestrowan::base {

std::filesystem::path besideExecutable(std::string_view name, std::string& why) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    why = "cannot find the program's folder: " + ec.message();
    return {};
  }
  return exe.parent_path() / name;
}

namespace {

struct OpenedModule {
  void* handle = nullptr;
  base::UniqueFd fd;  // the file the loader knows the module by
};

OpenedModule openOwnModule(const std::filesystem::path& path, std::string& why) {
  // Checked and loaded through one descriptor, so a file swapped in after the check is not loaded.
  // Not blocking: a pipe planted under the module's name must be refused, not waited on.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    // ELOOP names a link planted under the module's name.
    why = "cannot open " + path.string() + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = "cannot read " + path.string();
    return {};
  }
  if (const auto not_ours = base::whyNotOurs(st, base::GroupWrite::kOwnGroupOnly)) {
    why = path.string() + " refused: " + std::string(*not_ours);
    return {};
  }
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd.get());
  void* module = ::dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = ::dlerror();
    why = error ? error : "cannot load " + path.string();
    return {};
  }
  return {module, std::move(fd)};
}

// The loader knows the module by its descriptor's name: were the number reused, a later module
// opened under it would be taken for this one. The descriptor stays open as long as the module.
void* keepLoaded(OpenedModule opened) {
  (void)opened.fd.release();
  return opened.handle;
}

}  // namespace

void* loadOwnModule(const std::filesystem::path& path, std::string& why) {
  OpenedModule opened = openOwnModule(path, why);
  return opened.handle ? keepLoaded(std::move(opened)) : nullptr;
}

void* loadOwnSymbol(const std::filesystem::path& configured, std::string_view name, const char* symbol,
                    std::string_view what, std::string& why) {
  const std::filesystem::path path = configured.empty() ? besideExecutable(name, why) : configured;
  if (path.empty()) return nullptr;
  OpenedModule opened = openOwnModule(path, why);
  if (!opened.handle) return nullptr;
  void* address = ::dlsym(opened.handle, symbol);
  if (!address) {
    // Not ours after all: let it go with its descriptor, or every retry would keep one more open.
    why = path.string() + " has no " + std::string(what);
    ::dlclose(opened.handle);
    return nullptr;
  }
  keepLoaded(std::move(opened));
  return address;
}

}  // namespace kestrowan::base
