#pragma once
// The screen-lock time-out in minutes.
#include "core/app_settings.h"
#include "core/event_sink.h"

namespace kestrowan::core {

inline constexpr int kDefaultLockTimeout = 20;
// Sent with the new time-out in minutes.
inline constexpr const char* kLockTimeoutChangedEvent = "lock_timeout_changed";
// One day. The page runs the lock as a browser timer, which fires at once when set beyond
// about 24.8 days; a day keeps every stored value far from that.
inline constexpr int kMaxLockTimeout = 1440;
inline constexpr char kLockTimeoutTooLong[] = "화면 잠금 시간은 1440분(24시간) 이하로 설정해 주세요.";

class LockTimeout {
 public:
  LockTimeout(const AppSettings& settings, EventSink& events) : settings_(settings), events_(events) {}

  int GetLockTimeout() const;
  void SetLockTimeout(int minutes);

 private:
  const AppSettings& settings_;
  EventSink& events_;
};

}  // namespace kestrowan::core
