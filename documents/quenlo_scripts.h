#pragma once
// The quenlo document scripts, run under Node.js from the working folder with an argument
// vector; standard output and standard error are kept apart.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process_runner.h"

namespace kestrowan::documents {

inline constexpr const char* kQuenloParser = "quenlo_parser.mjs";
inline constexpr const char* kQuenloFiller = "quenlo_filler.mjs";
// A long document on a slow school PC parses within a minute or two; a script that hangs must
// not hold the page for good.
inline constexpr std::chrono::minutes kQuenloTimeLimit{3};

class QuenloScripts {
 public:
  // An empty working folder is the process's own.
  explicit QuenloScripts(std::filesystem::path working_dir = {}, std::chrono::milliseconds time_limit = kQuenloTimeLimit)
      : working_dir_(std::move(working_dir)), time_limit_(time_limit) {}

  base::ProcessResult run(const std::string& script, const std::vector<std::string>& args) const;

 private:
  const std::filesystem::path working_dir_;
  const std::chrono::milliseconds time_limit_;
};

// Why a run failed, the way the messages show it: the start error, "signal: killed" or
// "exit status N"; empty when it succeeded.
std::string quenloRunError(const base::ProcessResult& result);

}  // namespace kestrowan::documents
