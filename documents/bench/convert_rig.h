#pragma once
// The HWP conversions of the benchmarks: the worker on a thread of its own over the given engine,
// and the bound operations that send to it.
#include <thread>

#include "documents/hwp_convert.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_test_rig.h"
#include "documents/linked_document_engine.h"

namespace kestrowan::bench {

struct ConvertRig {
  explicit ConvertRig(hwp::HwpAutomation& engine) : rig(engine), execution(rig.worker, engine_source), convert(sender, engine) {
    worker = std::thread([this] { rig.worker.startHwpWorker(); });
  }
  ~ConvertRig() {
    rig.queue.close();
    worker.join();
  }

  documents::LinkedEngineSource engine_source;
  documents::testing::WorkerRig rig;
  documents::HwpTaskExecution execution;
  documents::HwpTaskSender sender{rig.queue};
  documents::HwpConvert convert;
  std::thread worker;
};

}  // namespace kestrowan::bench
