/*
 * Puts off loading the document engine until an automation object is really used. Creation either
 * hands out a placeholder or goes straight to the engine; a placeholder's first member call loads
 * it through inner(), which keeps the engine's automation for later calls. One mutex guards that
 * automation and the job flag, and each placeholder has another for its own object.
 */
#include "platform/module_hwp_automation.h"

#include <sys/stat.h>

#include "base/file_owner.h"
#include "hwp/hwpx_automation.h"
#include "platform/own_module.h"

namespace kestrowan::platform {

// Made in the engine when a member is first used; until the engine loads, every member fails
// with the reason a teacher is given.
class ModuleHwpAutomation::Deferred : public hwp::Dispatch {
 public:
  Deferred(ModuleHwpAutomation& owner, std::string prog_id) : owner_(owner), prog_id_(std::move(prog_id)) {}

  hwp::DispatchResult call(const std::string& member, const std::vector<hwp::Variant>& args) override {
    const hwp::DispatchPtr made = object();
    return made ? made->call(member, args) : unavailable();
  }
  hwp::DispatchResult get(const std::string& property) override {
    const hwp::DispatchPtr made = object();
    return made ? made->get(property) : unavailable();
  }
  hwp::DispatchResult put(const std::string& property, const hwp::Variant& value) override {
    const hwp::DispatchPtr made = object();
    return made ? made->put(property, value) : unavailable();
  }

 private:
  static hwp::DispatchResult unavailable() { return {std::monostate{}, kDocumentEngineUnavailable}; }

  hwp::DispatchPtr object() {
    // Held through the load, so two threads using the object at once still make one. The owner's
    // mutex is taken inside this one, not the other way round.
    std::lock_guard lock(mu_);
    if (!object_) {
      // A failed load or creation leaves object_ empty, so the next use tries again.
      if (hwp::HwpAutomation* automation = owner_.inner()) object_ = automation->create(prog_id_);
    }
    return object_;
  }

  ModuleHwpAutomation& owner_;  // lives as long as the program
  const std::string prog_id_;
  std::mutex mu_;
  hwp::DispatchPtr object_;
};

ModuleHwpAutomation::ModuleHwpAutomation(DocumentEngineSource& source, std::filesystem::path module)
    : source_(source), module_([&] {
        std::string why;
        return module.empty() ? besideExecutable(kDocumentEngineModuleName, why) : std::move(module);
      }()) {}

bool ModuleHwpAutomation::moduleInPlace() const {
  // lstat does not follow a link, so the check judges the link itself and not its target.
  struct stat st {};
  return !module_.empty() && ::lstat(module_.c_str(), &st) == 0 &&
         !base::whyNotOurs(st, base::GroupWrite::kOwnGroupOnly);
}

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
  bool loaded = false;
  {
    // Looks and lets go at once: inner() takes the same mutex, which is not recursive.
    std::lock_guard lock(mu_);
    loaded = inner_ != nullptr;
  }
  if (!loaded && prog_id == hwp::kHwpxEngineProgId && moduleInPlace()) return std::make_shared<Deferred>(*this, prog_id);
  hwp::HwpAutomation* automation = inner();
  return automation ? automation->create(prog_id) : nullptr;
}

void ModuleHwpAutomation::watchJob(std::shared_ptr<const std::atomic<bool>> given_up) {
  hwp::HwpAutomation* automation = nullptr;
  {
    // Storing the flag and reading the automation under one lock leaves no gap: a load in another
    // thread either finds the flag or has its automation found here.
    std::lock_guard lock(mu_);
    given_up_ = given_up;
    automation = inner_.get();
  }
  // A job watched before the engine was loaded is handed over when it is.
  if (automation) automation->watchJob(std::move(given_up));
}

}  // namespace kestrowan::platform
