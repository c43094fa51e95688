/*
 * Keeps the application's shared fields behind one mutex. Getters hand out copies and setters move
 * their argument in, so a value a caller holds never changes under it. Fields that must agree are
 * written by one call and, for mode with base address and installer path with version, read back
 * by one call. The cancel slot pairs a function with a stream's id, and id 0 marks it as empty.
 */
#include "core/app_state.h"

namespace kestrowan::core {

// The returned shared_ptr keeps the context alive for its holder even if setCtx replaces it
// meanwhile.
std::shared_ptr<platform::WindowContext> AppState::ctx() const {
  std::lock_guard lock(stateMu_);
  return ctx_;
}
void AppState::setCtx(std::shared_ptr<platform::WindowContext> ctx) {
  std::lock_guard lock(stateMu_);
  ctx_ = std::move(ctx);
}

std::string AppState::apiBase() const {
  std::lock_guard lock(stateMu_);
  return api_base_;
}
void AppState::setApiBase(std::string base) {
  std::lock_guard lock(stateMu_);
  api_base_ = std::move(base);
}

std::string AppState::authToken() const {
  std::lock_guard lock(stateMu_);
  return auth_token_;
}
void AppState::setAuthToken(std::string token) {
  std::lock_guard lock(stateMu_);
  auth_token_ = std::move(token);
}

std::string AppState::schoolCode() const {
  std::lock_guard lock(stateMu_);
  return school_code_;
}
void AppState::setSchoolCode(std::string code) {
  std::lock_guard lock(stateMu_);
  school_code_ = std::move(code);
}
void AppState::setSignIn(std::string token, std::string school_code) {
  std::lock_guard lock(stateMu_);
  auth_token_ = std::move(token);
  school_code_ = std::move(school_code);
}

std::string AppState::appMode() const {
  std::lock_guard lock(stateMu_);
  return app_mode_;
}
void AppState::setModeAndBase(std::string mode, std::string base) {
  std::lock_guard lock(stateMu_);
  app_mode_ = std::move(mode);
  api_base_ = std::move(base);
}
void AppState::clearAppMode() {
  std::lock_guard lock(stateMu_);
  app_mode_.clear();
}
// Calling appMode() and then apiBase() could straddle setModeAndBase and join an old mode to a new
// address.
std::pair<std::string, std::string> AppState::modeAndBase() const {
  std::lock_guard lock(stateMu_);
  return {app_mode_, api_base_};
}

// The earlier function goes back to the caller uncalled, so it runs outside the lock and may
// itself call clearAiCancelIf; stateMu_ is not recursive.
std::function<void()> AppState::swapAiCancel(uint64_t id, std::function<void()> cancel) {
  std::lock_guard lock(stateMu_);
  ai_cancel_id_ = id;
  return std::exchange(ai_cancel_, std::move(cancel));
}
std::function<void()> AppState::takeAiCancel() {
  std::lock_guard lock(stateMu_);
  ai_cancel_id_ = 0;
  return std::exchange(ai_cancel_, nullptr);
}
bool AppState::replaceAiCancelIf(uint64_t expected, uint64_t id, std::function<void()> cancel) {
  std::lock_guard lock(stateMu_);
  // An empty slot has id 0, so without the first test an `expected` of 0 would match it.
  if (ai_cancel_id_ == 0 || ai_cancel_id_ != expected) return false;
  ai_cancel_id_ = id;
  ai_cancel_ = std::move(cancel);
  return true;
}
// If stream 7 ends after 8 was swapped in, its late call finds 8 and leaves that function in
// place.
void AppState::clearAiCancelIf(uint64_t id) {
  std::lock_guard lock(stateMu_);
  if (ai_cancel_id_ == 0 || ai_cancel_id_ != id) return;
  ai_cancel_id_ = 0;
  ai_cancel_ = nullptr;
}

void AppState::setDownloadedInstaller(std::string path, std::string version) {
  std::lock_guard lock(stateMu_);
  downloaded_installer_path_ = std::move(path);
  downloaded_version_ = std::move(version);
}
std::pair<std::string, std::string> AppState::downloadedInstaller() const {
  std::lock_guard lock(stateMu_);
  return {downloaded_installer_path_, downloaded_version_};
}

}  // namespace kestrowan::core
