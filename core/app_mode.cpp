#include "core/app_mode.h"

#include "base/utf8_text.h"
#include "core/op_error.h"

namespace kestrowan::core {
namespace {
constexpr char kModeKey[] = "app_mode";
}

void AppMode::applyMode(const std::string& mode) {
  // The sync address may wait on the endpoint list's lock: resolve it before stateMu is taken.
  std::string base = mode == kModePersonal ? (resolved_sync_url_ ? resolved_sync_url_() : "") : kDefaultApiBase;
  state_.setModeAndBase(mode, std::move(base));
}

void AppMode::loadAppMode() {
  // A load that read the store before a concurrent change must not apply the old mode after it.
  std::lock_guard change(change_mu_);
  const std::string stored = settings_.getAppSetting(kModeKey);
  if (stored == kModePersonal || stored == kModeSchool) applyMode(stored);
}

std::string AppMode::GetAppMode() {
  if (state_.appMode().empty()) loadAppMode();
  return state_.appMode();
}

void AppMode::SetAppMode(const std::string& mode) {
  const std::string trimmed = base::trimSpace(mode);
  if (trimmed != kModePersonal && trimmed != kModeSchool) throw OpError("invalid mode: " + trimmed);
  std::lock_guard change(change_mu_);
  if (auto err = settings_.setAppSetting(kModeKey, trimmed)) throw OpError(*err);
  applyMode(trimmed);
}

void AppMode::ClearAppMode() {
  std::lock_guard change(change_mu_);
  std::optional<std::string> err;
  if (settings_.storeOpen()) err = settings_.deleteAppSetting(kModeKey);
  state_.clearAppMode();
  if (err) throw OpError(*err);
}

bool AppMode::IsPersonalMode() { return GetAppMode() == kModePersonal; }

}  // namespace kestrowan::core
