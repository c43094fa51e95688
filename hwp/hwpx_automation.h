#pragma once
// The automation object of our HWPX engine, created for "HWPFrame.HwpObject": the members and
// actions the document jobs use, over an in-memory HWPX document. Members it does not know do
// nothing. PDF and page images come from the engine's own layout (hwpx_layout.h).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hwp/document_budget.h"

#include "hwp/hwp_automation.h"

namespace kestrowan::hwp {

inline constexpr const char* kHwpxEngineProgId = "HWPFrame.HwpObject";

// What each document opened by the engine may cost, and the caller's stop mark.
struct EngineWatch {
  uint64_t budget_bytes = kDocumentBudgetBytes;
  // For tests: a stage that takes its time, run at every charge.
  std::function<void()> slow_stage;
  std::mutex mu;
  std::shared_ptr<const std::atomic<bool>> given_up;
};

class HwpxAutomation : public HwpAutomation {
 public:
  explicit HwpxAutomation(uint64_t budget_bytes = kDocumentBudgetBytes, std::function<void()> slow_stage = nullptr)
      : watch_(std::make_shared<EngineWatch>()) {
    watch_->budget_bytes = budget_bytes;
    watch_->slow_stage = std::move(slow_stage);
  }
  DispatchPtr create(const std::string& prog_id) override;
  void watchJob(std::shared_ptr<const std::atomic<bool>> given_up) override;

 private:
  std::shared_ptr<EngineWatch> watch_;
};

// The property our engine answers with why the last open failed ("" when it did not, or for no
// reason it can name); the word processor has no such property.
inline constexpr const char* kOpenFailureProperty = "OpenFailureReason";
// The property our engine answers with the errno of the last failed write of a save, print or
// image export (0 when none failed); the word processor has no such property.
inline constexpr const char* kSaveFailureProperty = "SaveFailureErrno";
// The property our engine answers with how many places the last AllReplace changed; the word
// processor has no such property.
inline constexpr const char* kReplaceCountProperty = "LastReplaceCount";

}  // namespace kestrowan::hwp
