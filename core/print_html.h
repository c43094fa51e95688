#pragma once
// Opens an HTML report in the default browser for printing: the text goes into a file of its own
// in a folder only this user can create (printReportDir), and the file is removed a minute later;
// what a crash or a quit left there is removed at the next start.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/worker_threads.h"
#include "platform/opener.h"

namespace kestrowan::core {

inline constexpr const char* kPrintFileError = "임시 파일 생성 실패: ";
inline constexpr const char* kPrintOpenError = "브라우저 열기 실패: ";
inline constexpr std::chrono::seconds kPrintFileLifetime{60};

class Printing {
 public:
  // `folder` defaults to printReportDir().
  explicit Printing(platform::Opener& opener);
  Printing(platform::Opener& opener, std::filesystem::path folder, std::chrono::milliseconds lifetime);

  // Bound operation; throws OpError with one of the two messages above.
  void OpenPrintHTML(const std::string& html);

  // Removes the reports an earlier run left behind; run once at start.
  void removeLeftReports();

 private:
  std::filesystem::path writeReport(const std::string& html);

  platform::Opener& opener_;
  const std::filesystem::path folder_;
  const std::chrono::milliseconds lifetime_;
  std::atomic<unsigned> sequence_{0};
  // One timer per open report; going away ends them at once and leaves their files to the next
  // start's tidying, as the browser may still be reading one.
  base::WorkerThreads timers_;
};

}  // namespace kestrowan::core
