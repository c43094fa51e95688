#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrowan::base {

struct DotEnvLoad {
  enum class Outcome { kLoaded, kMissing, kRefused };
  Outcome outcome = Outcome::kMissing;
  std::string reason;  // why a file was refused, or the variables it was not allowed to set
};

// Loads KEY=VALUE lines into the environment; a variable already set is not replaced.
// Accepts blank lines, "#" comments, an "export " prefix and single- or double-quoted values
// (double quotes understand \n, \" and \\). A file that another user could have written (not
// owned by this user or root, or writable by group or others) is refused whole, and variables
// that make a loader or interpreter run code (isCodeLoadingVariable) are never set from it.
DotEnvLoad loadDotEnv(const std::filesystem::path& file);

// LD_*, NODE_OPTIONS, PYTHON*, GTK_MODULES, PATH and their kin: a value planted there runs code
// in this program or in the programs it starts.
bool isCodeLoadingVariable(std::string_view name);

}  // namespace kestrowan::base
