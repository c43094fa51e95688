#pragma once
// The word processor's stand-in served by the document-engine child: every object lives in a
// child process started for the job that first uses it, under limits the kernel enforces (its
// data segment, set by the child itself, and the CPU time here), and ended with the job, when the
// job's sender gives up or at the wall limit. The program itself never holds a document model.
// After a job a spare child is started for the next one, so a job seldom waits for the engine to
// load. A child that ended at a limit leaves its reason under the open-failure property of every
// object it served, as the in-process engine names a document it refused.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hwp/hwp_automation.h"

namespace kestrowan::platform {

// One job of the worker: the longest sender's deadline is two minutes and a fill's wait three.
inline constexpr std::chrono::seconds kEngineJobCpuLimit{120};
inline constexpr std::chrono::seconds kEngineJobWallLimit{180};
inline constexpr char kEngineChildTimedOut[] = "시간 초과";

class ChildHwpAutomation : public hwp::HwpAutomation {
 public:
  // `command` starts the child that serves (this program with "--document-engine serve").
  // `spare`: a child is started for the next job when a job ends.
  explicit ChildHwpAutomation(std::vector<std::string> command, std::chrono::seconds cpu_limit = kEngineJobCpuLimit,
                              std::chrono::milliseconds wall_limit = kEngineJobWallLimit, bool spare = true);
  ~ChildHwpAutomation() override;
  // Only the engine's ProgID; no child starts until a member of the object is used.
  hwp::DispatchPtr create(const std::string& prog_id) override;
  // A job's start gives the mark its sender sets on giving up; its end (null) ends its child.
  void watchJob(std::shared_ptr<const std::atomic<bool>> given_up) override;
  // The peak resident memory of the last job's child (logged at the job's end).
  uint64_t lastPeakBytes() const { return last_peak_.load(); }

  class Session;

 private:
  std::shared_ptr<Session> session();

  const std::vector<std::string> command_;
  const std::chrono::seconds cpu_limit_;
  const std::chrono::milliseconds wall_limit_;
  const bool spare_wanted_;
  std::mutex mu_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<Session> spare_;  // started at a job's end for the next one
  std::shared_ptr<const std::atomic<bool>> given_up_;
  std::atomic<uint64_t> last_peak_{0};
};

// This program as the document engine ("--document-engine"), for a child; its command follows.
std::vector<std::string> ownEngineCommand();

}  // namespace kestrowan::platform
