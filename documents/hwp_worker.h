#pragma once
// The one worker that owns the word processor's automation object and runs document jobs on it,
// one at a time, on a thread of its own for the life of the process.
#include <functional>
#include <mutex>
#include <string>

#include "documents/hwp_task.h"
#include "hwp/hwp_automation.h"
#include "platform/word_processor_processes.h"

namespace kestrowan::documents {

inline constexpr const char* kHwpObjectFailed = "한컴워드 COM 객체 생성 실패";
inline constexpr int kHwpProcessLimit = 4;

class HwpWorker {
 public:
  // The conversion of one job that has no workFunc; its text is the reply.
  using Conversion = std::function<std::string(HwpWorker&, const HwpTask&)>;

  HwpWorker(HwpTaskQueue& queue, hwp::HwpAutomation& automation, platform::WordProcessorProcesses& processes)
      : queue_(queue), automation_(automation), processes_(processes) {}

  void setConversion(Conversion conversion) { conversion_ = std::move(conversion); }

  // Starts the loop once, through hwpWorkerOnce, with the given thread starter.
  void startOnce(const std::function<void(std::function<void()>)>& start_thread);
  // The loop; returns only when the queue is closed.
  void startHwpWorker();

  // Worker thread only, like everything below.
  std::string ensureHwpObject();
  void enforceHwpProcessLimit(int max_count);
  void QuitHwp();
  hwp::DispatchPtr hwpObject() const { return hwpObject_; }

 private:
  std::string runJob(const HwpTask& task);

  HwpTaskQueue& queue_;
  hwp::HwpAutomation& automation_;
  platform::WordProcessorProcesses& processes_;
  Conversion conversion_;
  hwp::DispatchPtr hwpObject_;
  std::once_flag hwpWorkerOnce;
};

}  // namespace kestrowan::documents
