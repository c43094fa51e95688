#pragma once
// Child processes from an argument vector, never through a shell.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_threads.h"

namespace kestrowan::base {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  std::vector<std::pair<std::string, std::string>> extra_env;  // added to (or replacing in) the inherited environment
  std::optional<std::filesystem::path> working_dir;
  std::string stdin_data;  // written to the child's standard input, which is then closed
  bool combine_output = false;  // stderr into the same capture as stdout
  std::chrono::milliseconds timeout{0};  // zero: no limit; on expiry the child is killed
  // Zero: no limit. Otherwise the child's (and its children's) private writable memory, set
  // right after the start; past it their allocations fail.
  size_t memory_limit_bytes = 0;
};

struct ProcessResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;     // stdout, or stdout+stderr interleaved when combined
  std::string err;     // stderr when not combined
  bool timed_out = false;
  std::string error;   // non-empty when the child could not be started (e.g. "exec: \"x\": executable file not found")

  bool started() const { return error.empty(); }
  bool success() const { return started() && !timed_out && exit_code == 0; }
};

ProcessResult runProcess(const ProcessOptions& options);

// Whether runProcess would find and start `program` (looked up on PATH as argv[0] is).
bool onPath(const std::string& program);

// The full path runProcess would run for a name without a slash, found on PATH; empty when none.
std::string findOnPath(const std::string& name);

// Reaps the children its owner started detached, each on a thread of this object, so none lingers
// as a zombie. Going away stops and joins those threads; a child still running then is left to
// the system, which reaps it once this process has ended.
class ChildReaper {
 public:
  void reap(int pid);

 private:
  WorkerThreads threads_;
};

// Starts the child without waiting for it (`reaper` reaps it in the background); returns its pid
// or an error text. The child runs in a session of its own with its standard streams on the null
// device; stdin_data, combine_output and timeout are not used.
struct DetachedStart {
  int pid = 0;
  std::string error;
};
DetachedStart startDetached(const ProcessOptions& options, ChildReaper& reaper);

}  // namespace kestrowan::base
