#pragma once
// Loads a module of the program's own (a shared object beside the executable) only when no other
// user could have put or changed the file: a regular file, not a link, owned by this user or
// root, writable by nobody else but our own group. The file checked is the file loaded.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrowan::platform {

// `name` in the executable's folder, or empty with `why` set.
std::filesystem::path besideExecutable(std::string_view name, std::string& why);

// The module's handle, kept loaded for the life of the process, or null with `why` set.
void* loadOwnModule(const std::filesystem::path& path, std::string& why);

}  // namespace kestrowan::platform
