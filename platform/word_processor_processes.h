#pragma once
// The word-processor processes that our own automation started: those that appear while an
// automation object is made. Only they are counted by the process limit and ended; the
// teacher's own word-processor windows are never touched.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace kestrowan::platform {

inline constexpr const char* kHwpImageName = "Hwp.exe";

struct ProcessInfo {
  int pid = 0;
  uint64_t start_time = 0;  // any clock that orders starts
};

// Running processes of one image name.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  virtual std::vector<ProcessInfo> list(const std::string& image_name) = 0;
};

// Ends a process with its children.
class ProcessEnder {
 public:
  virtual ~ProcessEnder() = default;
  virtual void endTree(int pid) = 0;
};

// The Windows form: `taskkill /F /T /PID <pid>`, run through the process runner.
std::vector<std::string> taskkillTreeCommand(int pid);
class TaskkillEnder : public ProcessEnder {
 public:
  void endTree(int pid) override;
};

// Linux: processes by their command name from /proc, ordered by their start in clock ticks.
class ProcProcessTable : public ProcessTable {
 public:
  std::vector<ProcessInfo> list(const std::string& image_name) override;
};

class SignalEnder : public ProcessEnder {
 public:
  void endTree(int pid) override;
};

class WordProcessorProcesses {
 public:
  WordProcessorProcesses(ProcessControl& control, ProcessTable& table, ProcessEnder& ender)
      : control_(control), table_(table), ender_(ender) {}

  void beforeCreate();
  void afterCreate();
  // Ends the oldest of our running processes until at most max_count remain.
  void enforceLimit(size_t max_count);
  // Ends every one of ours that still runs.
  void endOwn();

 private:
  std::vector<ProcessInfo> ownRunning();

  ProcessControl& control_;
  ProcessTable& table_;
  ProcessEnder& ender_;
  std::mutex mu_;
  std::vector<ProcessInfo> before_;
  std::map<int, uint64_t> own_;  // pid -> start, so a reused pid is not taken for ours
};

}  // namespace kestrowan::platform
