#pragma once
// The quenlo document scripts, run under Node.js from the program's installation folder (the
// executable's own folder, where the build puts them) with an argument vector; standard output
// and standard error are kept apart. A script found elsewhere, such as in the folder the program
// was started from, never runs.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/child_end.h"
#include "base/process_runner.h"

namespace kestrowan::documents {

inline constexpr const char* kQuenloParser = "quenlo_parser.mjs";
inline constexpr const char* kQuenloFiller = "quenlo_filler.mjs";
// A long document on a slow school PC parses within a minute or two; a script that hangs must
// not hold the page for good.
inline constexpr std::chrono::minutes kQuenloTimeLimit{3};

inline constexpr const char* kQuenloNodeMissing = "Node.js(node)가 설치되어 있지 않아 문서 스크립트를 실행할 수 없습니다.";
// Followed by the script's name and kQuenloScriptMissingEnd.
inline constexpr const char* kQuenloScriptMissing = "프로그램 설치 폴더에 ";
inline constexpr const char* kQuenloScriptMissingEnd = " 파일이 없거나 안전하지 않아 실행할 수 없습니다.";

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path installationDir();

class QuenloScripts {
 public:
  // An empty folder is the installation folder.
  explicit QuenloScripts(std::filesystem::path scripts_dir = {}, std::chrono::milliseconds time_limit = kQuenloTimeLimit)
      : scripts_dir_(scripts_dir.empty() ? installationDir() : std::move(scripts_dir)), time_limit_(time_limit) {}

  // A script that is missing, not a regular file, owned by another user or writable by others
  // is not started: the result's start error says so in one sentence, as it does for a missing node.
  base::ProcessResult run(const std::string& script, const std::vector<std::string>& args) const;

 private:
  const std::filesystem::path scripts_dir_;
  const std::chrono::milliseconds time_limit_;
};

// Whether a run stopped at a limit (it or the engine it started), as base/child_end.h tells it.
base::ChildEnd quenloStop(const base::ProcessResult& result);

// Why a run failed, the way the messages show it: the start error, "signal: killed" or
// "exit status N"; empty when it succeeded.
std::string quenloRunError(const base::ProcessResult& result);

}  // namespace kestrowan::documents
