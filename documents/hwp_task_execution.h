#pragma once
// What the HWP worker does with one conversion job: opens a private copy of the document,
// normalises its sections' page setup and writes it as PDF, text or page images, checking on
// disk that the output appeared. Every way out closes the document, removes the work folder and
// quits the word processor. Worker thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "documents/hwp_sender.h"
#include "documents/hwp_worker.h"
#include "platform/document_engine.h"

namespace kestrowan::documents {

inline constexpr const char* kHwpSourceUnreadable = "원본 파일 읽기 실패 (%s)";
inline constexpr const char* kHwpOpenFailed = "HWP 파일 열기 실패";
inline constexpr const char* kHwpSaveFailed = "%s 저장 실패";

using HwpSleeper = std::function<void(std::chrono::milliseconds)>;

class HwpTaskExecution {
 public:
  // Becomes the worker's conversion for jobs without a workFunc.
  // Page images are stitched by `engine`'s image writer.
  HwpTaskExecution(HwpWorker& worker, platform::DocumentEngineSource& engine,
                   std::filesystem::path temp_dir = std::filesystem::temp_directory_path(),
                   HwpClock now = std::chrono::steady_clock::now, HwpSleeper sleep = defaultSleep);

  std::string executeHwpTask(const std::string& input_path, const std::string& output_path,
                             const std::string& output_type);

 private:
  static void defaultSleep(std::chrono::milliseconds d);
  bool print(hwp::Dispatch& action, hwp::Dispatch& sets, const std::string& output);
  bool saveStep(hwp::Dispatch& action, hwp::Dispatch& sets, const std::string& output,
                const std::string& type);

  HwpWorker& worker_;
  platform::DocumentEngineSource& engine_;
  const std::filesystem::path temp_dir_;
  const HwpClock now_;
  const HwpSleeper sleep_;
};

// The page-image pattern: in the output's folder, the names that begin with the output's name
// without its extension and end with its extension; sorted by name.
std::vector<std::filesystem::path> pageImageMatches(const std::filesystem::path& output);

}  // namespace kestrowan::documents
