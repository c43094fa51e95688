#pragma once
// One job of the HWP worker; the worker answers on the job's own reply queue (an empty text
// means success).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/blocking_queue.h"

namespace kestrowan::documents {

struct HwpTask {
  std::string input_path;
  std::string output_path;
  std::string output_type;  // "pdf", "txt", "image" or "pages"
  std::shared_ptr<base::BlockingQueue<std::string>> reply = std::make_shared<base::BlockingQueue<std::string>>(1);
  // Run on the worker's thread in place of a conversion; its text is the reply.
  // Owns copies of all it touches: it may run after its sender has returned.
  std::function<std::string()> work_func;
  // Set by a sender that gave up waiting; the worker then skips the job and writes nothing.
  std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
};

using HwpTaskQueue = base::BlockingQueue<HwpTask>;

}  // namespace kestrowan::documents
