#include "platform/module_hwp_automation.h"

namespace kestrowan::platform {

hwp::HwpAutomation* ModuleHwpAutomation::inner() {
  std::lock_guard lock(mu_);
  if (!inner_) {
    std::string error;
    if (DocumentEngine* engine = source_.engine(error)) {
      inner_ = engine->makeAutomation();
      if (inner_ && given_up_) inner_->watchJob(given_up_);
    }
  }
  return inner_.get();
}

hwp::DispatchPtr ModuleHwpAutomation::create(const std::string& prog_id) {
  hwp::HwpAutomation* automation = inner();
  return automation ? automation->create(prog_id) : nullptr;
}

void ModuleHwpAutomation::watchJob(std::shared_ptr<const std::atomic<bool>> given_up) {
  hwp::HwpAutomation* automation = nullptr;
  {
    std::lock_guard lock(mu_);
    given_up_ = given_up;
    automation = inner_.get();
  }
  // A job watched before the engine was loaded is handed over when it is.
  if (automation) automation->watchJob(std::move(given_up));
}

}  // namespace kestrowan::platform
