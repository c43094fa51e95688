#pragma once
// The notification-area icon's behaviour: its two menu items and what ending its loop does.
// The program's only own way to end is "완전 종료" here (besides installing an update).
#include <thread>

#include "core/app_state.h"
#include "core/show_window.h"
#include "platform/tray.h"

namespace kestrowan::core {

inline constexpr const char* kTrayTitle = "kestrowan";
inline constexpr const char* kTrayTooltip = "kestrowan 교사용 앱";
inline constexpr const char* kTrayOpenItem = "열기";
inline constexpr const char* kTrayOpenTooltip = "앱 화면을 엽니다";
inline constexpr const char* kTrayQuitItem = "완전 종료";
inline constexpr const char* kTrayQuitTooltip = "앱을 완전히 종료합니다";

class TrayMenu {
 public:
  TrayMenu(const AppState& state, platform::Tray& tray);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Runs the icon's loop on the calling thread until "완전 종료" (start-up gives it a thread of its
  // own); returns once the click thread has ended too.
  void run();

  // The loop's ready callback: icon, title, tooltip, the two items, and the click thread.
  void onTrayReady();
  // The loop's exit callback: quits the shell when the window context is set.
  void onTrayExit();

 private:
  void handleClicks();

  const AppState& state_;
  platform::Tray& tray_;
  WindowOperations window_;
  int open_item_ = -1;
  int quit_item_ = -1;
  std::thread click_thread_;
};

}  // namespace kestrowan::core
