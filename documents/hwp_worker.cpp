#include "documents/hwp_worker.h"

#include "base/log.h"

namespace kestrowan::documents {
namespace {

constexpr const char* kProgIds[] = {"HWPFrame.HwpObject", "Hwp.HwpObject"};

}  // namespace

void HwpWorker::startOnce(const std::function<void(std::function<void()>)>& start_thread) {
  std::call_once(hwpWorkerOnce, [&] { start_thread([this] { startHwpWorker(); }); });
}

void HwpWorker::startHwpWorker() {
  base::logf("[HWP-Worker] Starting dedicated HWP worker thread...");
  while (std::optional<HwpTask> task = queue_.pop()) {
    if (task->abandoned->load()) {
      base::logf("[HWP-Worker] Skipping a job its sender gave up on");
      continue;
    }
    std::string error;
    // Our engine ends the job's stages early once its sender gives up, so the next job waits
    // no longer than that.
    automation_.watchJob(task->abandoned);
    try {
      error = runJob(*task);
    } catch (const std::exception& e) {
      base::logf("[HWP-Worker] Recovered from panic: {}", e.what());
      error = fmt::format("HWP worker panic: {}", e.what());
    } catch (...) {
      base::logf("[HWP-Worker] Recovered from panic: {}", "unknown failure");
      error = "HWP worker panic: unknown failure";
    }
    automation_.watchJob(nullptr);
    // Room for exactly one reply: this never waits, also when the sender has given up.
    task->reply->tryPush(std::move(error));
  }
}

std::string HwpWorker::runJob(const HwpTask& task) {
  if (task.work_func) return task.work_func();
  if (conversion_) return conversion_(*this, task);
  // Without a conversion engine nothing can be written.
  std::string error = ensureHwpObject();
  if (!error.empty()) return error;
  QuitHwp();
  return task.output_type + " 저장 실패";
}

std::string HwpWorker::ensureHwpObject() {
  enforceHwpProcessLimit(kHwpProcessLimit);
  if (hwpObject_) {
    if (!hwpObject_->get("Version").failed()) return "";
    base::logf("[HWP-Worker] COM object stale, recreating...");
    hwpObject_.reset();
  }
  processes_.beforeCreate();
  hwp::DispatchPtr object;
  const char* made_by = nullptr;
  for (const char* prog_id : kProgIds) {
    if ((object = automation_.create(prog_id))) {
      made_by = prog_id;
      break;
    }
  }
  processes_.afterCreate();
  if (!object) return kHwpObjectFailed;
  hwpObject_ = object;
  object->call("RegisterModule", {std::string("FilePathCheckDLL"), std::string("FilePathCheckerModule")});
  object->call("SetMessageBoxMode", {int32_t{0}});
  object->put("Visible", false);
  base::logf("[HWP-Worker] COM object created via {}", made_by);
  return "";
}

void HwpWorker::enforceHwpProcessLimit(int max_count) {
  try {
    processes_.enforceLimit(static_cast<size_t>(std::max(0, max_count)));
  } catch (const std::exception&) {
    // The limit never stops a job.
  }
}

void HwpWorker::QuitHwp() {
  if (hwpObject_) {
    hwpObject_->call("Quit", {});
    hwpObject_.reset();
  }
  try {
    processes_.endOwn();
  } catch (const std::exception&) {
    // Processes already gone.
  }
}

}  // namespace kestrowan::documents
