#pragma once
// The word processor's stand-in from the document engine, which is loaded only when an
// automation object is first used.
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/document_engine.h"

namespace kestrowan::platform {

class ModuleHwpAutomation : public hwp::HwpAutomation {
 public:
  // `module` is the engine's file (empty: the one beside the executable). While the engine is
  // not loaded and that file is one the loader would take, an object of the engine's own ProgID
  // is handed out at once and made in the engine on its first use: a probe that only creates
  // and releases one (start-up's word-processor check) loads nothing.
  explicit ModuleHwpAutomation(DocumentEngineSource& source, std::filesystem::path module = {});
  // None while the engine cannot be loaded (the reason is logged), as for a ProgID not registered.
  hwp::DispatchPtr create(const std::string& prog_id) override;
  void watchJob(std::shared_ptr<const std::atomic<bool>> given_up) override;

 private:
  class Deferred;

  hwp::HwpAutomation* inner();
  bool moduleInPlace() const;

  DocumentEngineSource& source_;
  const std::filesystem::path module_;
  std::mutex mu_;
  std::unique_ptr<hwp::HwpAutomation> inner_;
  std::shared_ptr<const std::atomic<bool>> given_up_;
};

}  // namespace kestrowan::platform
