#pragma once
// The word processor's stand-in from the document engine, which is loaded only when the first
// automation object is asked for.
#include <memory>
#include <mutex>

#include "platform/document_engine.h"

namespace kestrowan::platform {

class ModuleHwpAutomation : public hwp::HwpAutomation {
 public:
  explicit ModuleHwpAutomation(DocumentEngineSource& source) : source_(source) {}
  // None while the engine cannot be loaded (the reason is logged), as for a ProgID not registered.
  hwp::DispatchPtr create(const std::string& prog_id) override;
  void watchJob(std::shared_ptr<const std::atomic<bool>> given_up) override;

 private:
  hwp::HwpAutomation* inner();

  DocumentEngineSource& source_;
  std::mutex mu_;
  std::unique_ptr<hwp::HwpAutomation> inner_;
  std::shared_ptr<const std::atomic<bool>> given_up_;
};

}  // namespace kestrowan::platform
