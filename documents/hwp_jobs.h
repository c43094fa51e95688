#pragma once
// The worker's jobs asked for by bound operations: workFunc jobs with their own bound.
#include <chrono>
#include <functional>
#include <string>

#include "documents/hwp_sender.h"
#include "documents/hwp_worker.h"

namespace kestrowan::documents {

// A filling job opens, fills and saves one document; even a large template is done well within.
inline constexpr std::chrono::seconds kHwpFillWait{180};
inline constexpr const char* kHwpFillTimedOut = "서식 채우기 시간 초과";
inline constexpr std::chrono::seconds kHwpQuitWait{60};
inline constexpr const char* kHwpQuitTimedOut = "한글 프로그램 종료 시간 초과";

class HwpJobs {
 public:
  HwpJobs(HwpWorker& worker, HwpTaskSender& sender, std::chrono::milliseconds fill_wait = kHwpFillWait)
      : worker_(worker), sender_(sender), fill_wait_(fill_wait) {}

  // Runs the step on the worker's thread (the step must own what it uses: it may run after
  // this returns, unless the worker skips it as abandoned); the text is the job's error, or the time-out message.
  std::string runOnWorker(std::function<std::string()> step, std::chrono::milliseconds bound,
                          const std::string& timed_out_message);
  std::string fill(std::function<std::string()> step) { return runOnWorker(std::move(step), fill_wait_, kHwpFillTimedOut); }

  // Bound: returns when the job has run; rejects with the time-out message or the job's error.
  void QuitHwp();

  HwpWorker& worker() { return worker_; }

 private:
  HwpWorker& worker_;
  HwpTaskSender& sender_;
  const std::chrono::milliseconds fill_wait_;
};

}  // namespace kestrowan::documents
