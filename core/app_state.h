#pragma once
// The application object's shared fields that user-interface calls and background threads both
// read and write, all under the one lock `stateMu`. The lock is held only for the read or write
// itself, never across a request, a database call, a wait or another lock; a pair that belongs
// together (mode and base address, installer path and version) is written in one holding.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/window_context.h"

namespace kestrowan::core {

inline constexpr const char* kDefaultApiBase = "http://127.0.0.1:5200";

class AppState {
 public:
  std::shared_ptr<platform::WindowContext> ctx() const;
  void setCtx(std::shared_ptr<platform::WindowContext> ctx);

  std::string apiBase() const;
  void setApiBase(std::string base);
  std::string authToken() const;
  void setAuthToken(std::string token);
  std::string schoolCode() const;
  void setSchoolCode(std::string code);
  // Token and school code of one sign-in, installed together.
  void setSignIn(std::string token, std::string school_code);

  std::string appMode() const;
  // The mode and the base address it implies, written in one holding.
  void setModeAndBase(std::string mode, std::string base);
  std::pair<std::string, std::string> modeAndBase() const;
  // Empties the mode and leaves the base address where it is.
  void clearAppMode();

  // The running stream's cancel function, with the identity (never 0) of the stream that put it
  // there. swap installs one and hands back the one it replaced; take empties the slot.
  std::function<void()> swapAiCancel(uint64_t id, std::function<void()> cancel);
  std::function<void()> takeAiCancel();
  // Installs only while the slot still holds `expected`; false (slot unchanged) otherwise.
  bool replaceAiCancelIf(uint64_t expected, uint64_t id, std::function<void()> cancel);
  // Empties the slot only while it holds `id`.
  void clearAiCancelIf(uint64_t id);

  void setDownloadedInstaller(std::string path, std::string version);
  std::pair<std::string, std::string> downloadedInstaller() const;

 private:
  mutable std::mutex stateMu_;
  std::shared_ptr<platform::WindowContext> ctx_;
  std::string api_base_ = kDefaultApiBase;
  std::string auth_token_;
  std::string school_code_;
  std::string app_mode_;
  uint64_t ai_cancel_id_ = 0;
  std::function<void()> ai_cancel_;
  std::string downloaded_installer_path_;
  std::string downloaded_version_;
};

}  // namespace kestrowan::core
