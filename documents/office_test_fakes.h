#pragma once
// For tests: an Office converter and a page-image worker that do what the test tells them.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "documents/hwp_task.h"
#include "platform/office_converter.h"

namespace kestrowan::documents::testing {

class FakeOfficeConverter : public platform::OfficeConverter {
 public:
  // Gives the run's answer; may write the output.
  using Script = std::function<platform::OfficeRun(const std::filesystem::path& input, const std::filesystem::path& output)>;
  bool installed = true;
  Script script = [](const std::filesystem::path&, const std::filesystem::path&) { return platform::OfficeRun{}; };
  std::vector<std::pair<std::string, std::filesystem::path>> calls;  // kind, input

  bool available(const platform::OfficeKind&) override { return installed; }
  platform::OfficeRun convert(const platform::OfficeKind& kind, const std::filesystem::path& input,
                              const std::filesystem::path& output) override {
    calls.emplace_back(kind, input);
    return script(input, output);
  }
};

// Takes the queue's jobs one at a time on its own thread and answers with `handle`.
class FakeHwpWorker {
 public:
  using Handler = std::function<std::string(const HwpTask&)>;
  FakeHwpWorker(HwpTaskQueue& queue, Handler handle) : queue_(queue), handle_(std::move(handle)) {
    thread_ = std::thread([this] {
      while (std::optional<HwpTask> task = queue_.pop()) {
        {
          std::lock_guard lock(mu_);
          types_.push_back(task->output_type);
        }
        task->reply->push(handle_(*task));
      }
    });
  }
  ~FakeHwpWorker() {
    queue_.close();
    thread_.join();
  }
  std::vector<std::string> types() {
    std::lock_guard lock(mu_);
    return types_;
  }

 private:
  HwpTaskQueue& queue_;
  Handler handle_;
  std::mutex mu_;
  std::vector<std::string> types_;
  std::thread thread_;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace kestrowan::documents::testing
