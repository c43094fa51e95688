#pragma once
// The document engine's one-shot commands (document_engine.h), each run in a child of its own that
// limits its own data segment, under a CPU limit and a wall deadline kept here: the program reads
// no outside document itself.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrowan::documents {

inline constexpr std::chrono::seconds kEngineCommandTimeLimit{120};
inline constexpr const char* kEngineCommandTimedOut = "시간 초과";

class EngineCommands {
 public:
  // `prefix` starts the engine (this program with "--document-engine"); the command follows it.
  explicit EngineCommands(std::vector<std::string> prefix, std::chrono::seconds time_limit = kEngineCommandTimeLimit)
      : prefix_(std::move(prefix)), time_limit_(time_limit) {}

  // The command's standard output; nullopt with `error`: the engine's own one-line reason, the
  // too-large reason when it stopped at a limit, or the time-out.
  std::optional<std::string> run(const std::vector<std::string>& args, std::string& error) const;

 private:
  const std::vector<std::string> prefix_;
  const std::chrono::seconds time_limit_;
};

}  // namespace kestrowan::documents
