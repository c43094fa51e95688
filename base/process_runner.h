#pragma once
// Child processes from an argument vector, never through a shell.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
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
  // Zero: no limit. Otherwise the CPU time the child may use; past it the kernel ends it.
  std::chrono::seconds cpu_limit{0};
};

struct ProcessResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;     // stdout, or stdout+stderr interleaved when combined
  std::string err;     // stderr when not combined
  bool timed_out = false;
  std::string error;   // non-empty when the child could not be started (e.g. "exec: \"x\": executable file not found")
  int term_signal = 0;  // the signal that ended the child; 0 when it exited (or was killed at the time-out)
  uint64_t peak_rss_bytes = 0;  // the largest resident size of the child and the children it waited for
  std::chrono::microseconds cpu_time{0};  // user and system time of the same

  bool started() const { return error.empty(); }
  bool success() const { return started() && !timed_out && exit_code == 0; }
};

ProcessResult runProcess(const ProcessOptions& options);

// Whether runProcess would find and start `program` (looked up on PATH as argv[0] is).
bool onPath(const std::string& program);

// The full path runProcess would run for a name without a slash, found on PATH; empty when none.
std::string findOnPath(const std::string& name);

// A child spoken to over one socket that is both its standard input and output (its standard
// error is this program's), in a process group of its own. Going away kills the group and reaps.
class ChannelChild {
 public:
  // Starts it; null with `error` set when it cannot be started. Limits as runProcess applies them
  // (`timeout`, `stdin_data` and `combine_output` are not used: the owner keeps the time).
  static std::unique_ptr<ChannelChild> start(const ProcessOptions& options, std::string& error);

 private:
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

 public:
  ChannelChild(PrivateTag, int pid, int channel) : pid_(pid), channel_(channel) {}
  ~ChannelChild();
  ChannelChild(const ChannelChild&) = delete;
  ChannelChild& operator=(const ChannelChild&) = delete;

  // Our end of the socket (close-on-exec); -1 once ended.
  int channel() const { return channel_; }
  int pid() const { return pid_; }
  // Closes our end, kills the group first when `kill` (its end then counts as timed out) and
  // reaps: how the child ended. Later calls give the same answer.
  const ProcessResult& end(bool kill);
  // Kills the group now without waiting for it, so its teardown overlaps the owner's next work;
  // `end(true)` then reaps it.
  void kill();

 private:
  int pid_;
  int channel_;
  ProcessResult result_;
};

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
