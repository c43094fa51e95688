#pragma once
// Model names as the model server's tags write them. A name reaches the server's command line
// and its API, so one that could read as an option or hold anything else is refused first.
#include <optional>
#include <string>

namespace kestrowan::ai {

// Why the name cannot be a model tag (a short Korean cause), or nullopt when it can: not empty,
// not starting with "-", only letters, digits, ".", "-", "_", ":" and "/".
std::optional<std::string> modelNameProblem(const std::string& name);

}  // namespace kestrowan::ai
