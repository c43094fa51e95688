#pragma once
// A worker with its queue and senders for tests, over the automation the test hands in; no
// word-processor process is ever found.
#include <functional>
#include <string>
#include <thread>

#include "documents/hwp_jobs.h"
#include "documents/hwp_sender.h"
#include "documents/hwp_worker.h"

namespace kestrowan::documents::testing {

class NoProcesses : public platform::ProcessTable {
 public:
  std::vector<platform::ProcessInfo> list(const std::string&) override { return {}; }
};

class NoEnder : public platform::ProcessEnder {
 public:
  void endTree(int) override {}
};

struct WorkerRig {
  explicit WorkerRig(hwp::HwpAutomation& automation) : worker(queue, automation, processes) {}
  ~WorkerRig() {
    if (!thread.joinable()) return;
    queue.close();
    thread.join();
  }

  // Runs the worker on a thread of its own, with `conversion` in place of the word processor.
  void startWith(std::function<std::string(const HwpTask&)> conversion) {
    worker.setConversion([conversion = std::move(conversion)](HwpWorker&, const HwpTask& t) { return conversion(t); });
    thread = std::thread([this] { worker.startHwpWorker(); });
  }

  HwpTaskQueue queue{1};
  platform::ProcessControl control;
  NoProcesses table;
  NoEnder ender;
  platform::WordProcessorProcesses processes{control, table, ender};
  HwpWorker worker;
  std::thread thread;
};

}  // namespace kestrowan::documents::testing
