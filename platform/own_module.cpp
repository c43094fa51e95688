#include "platform/own_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/file_owner.h"
#include "base/unique_fd.h"

namespace kestrowan::platform {

std::filesystem::path besideExecutable(std::string_view name, std::string& why) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    why = "cannot find the program's folder: " + ec.message();
    return {};
  }
  return exe.parent_path() / name;
}

void* loadOwnModule(const std::filesystem::path& path, std::string& why) {
  // Checked and loaded through one descriptor, so a file swapped in after the check is not loaded.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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
  void* module = ::dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = ::dlerror();
    why = error ? error : "cannot load " + path.string();
    return nullptr;
  }
  // The loader knows the module by that name: were the number reused, a later module opened
  // under it would be taken for this one. The descriptor stays open as long as the module.
  fd.release();
  return module;
}

void* loadOwnSymbol(const std::filesystem::path& configured, std::string_view name, const char* symbol,
                    std::string_view what, std::string& why) {
  const std::filesystem::path path = configured.empty() ? besideExecutable(name, why) : configured;
  if (path.empty()) return nullptr;
  void* module = loadOwnModule(path, why);
  if (!module) return nullptr;
  void* address = ::dlsym(module, symbol);
  if (!address) why = path.string() + " has no " + std::string(what);
  return address;
}

}  // namespace kestrowan::platform
