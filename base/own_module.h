#pragma once
// Loads a module of the program's own (a shared object beside the executable) only when no other
// user could have put or changed the file: a regular file, not a link, owned by this user or
// root, writable by nobody else but our own group. The file checked is the file loaded.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrowan::base {

// `name` in the executable's folder, or empty with `why` set.
std::filesystem::path besideExecutable(std::string_view name, std::string& why);

// The module's handle, kept loaded for the life of the process, or null with `why` set.
void* loadOwnModule(const std::filesystem::path& path, std::string& why);

// The address of `symbol` in the module at `configured`, or at `name` beside the executable when
// none is configured; null with `why` set. The module stays loaded for the life of the process:
// what its factory makes lives in it. `what` names that for `why`.
void* loadOwnSymbol(const std::filesystem::path& configured, std::string_view name, const char* symbol,
                    std::string_view what, std::string& why);

// The same, as the factory function it is.
template <typename Factory>
Factory loadOwnFactory(const std::filesystem::path& configured, std::string_view name, const char* symbol,
                       std::string_view what, std::string& why) {
  return reinterpret_cast<Factory>(loadOwnSymbol(configured, name, symbol, what, why));
}

}  // namespace kestrowan::base
