#pragma once
#include <filesystem>

namespace kestrowan::base {

// Loads KEY=VALUE lines into the environment; a variable already set is not replaced.
// Accepts blank lines, "#" comments, an "export " prefix and single- or double-quoted values
// (double quotes understand \n, \" and \\). Returns false when the file cannot be read.
bool loadDotEnv(const std::filesystem::path& file);

}  // namespace kestrowan::base
