#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kestrowan::base {

struct DotEnvLoad {
  enum class Outcome { kLoaded, kMissing, kRefused };
  Outcome outcome = Outcome::kMissing;
  std::string reason;  // why a file was refused, or the variables it was not allowed to set
};

// The names a settings file may set: the program's own settings and the configuration of its
// peers' addresses and keys. Anything else (what loads code in children, proxies, key-log
// files, the test hooks) comes only from the real environment.
bool isDotEnvSetting(std::string_view name);

// Loads KEY=VALUE lines into the environment; a variable already set is not replaced.
// Accepts blank lines, "#" comments, an "export " prefix and single- or double-quoted values
// (double quotes understand \n, \" and \\). A file that another user could have written (not
// owned by this user or root, or writable by group or others) is refused whole, and a name
// `allowed` refuses is never set from it (listed in `reason`).
DotEnvLoad loadDotEnv(const std::filesystem::path& file,
                      const std::function<bool(std::string_view)>& allowed = isDotEnvSetting);

}  // namespace kestrowan::base
