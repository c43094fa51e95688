#pragma once
// The application mode ("personal", "school" or unset) and the base address it implies.
#include <functional>
#include <mutex>
#include <string>

#include "core/app_settings.h"
#include "core/app_state.h"

namespace kestrowan::core {

inline constexpr char kModePersonal[] = "personal";
inline constexpr char kModeSchool[] = "school";

class AppMode {
 public:
  // `resolved_sync_url` gives the sync server's address (the personal-mode base address).
  AppMode(AppState& state, const AppSettings& settings, std::function<std::string()> resolved_sync_url)
      : state_(state), settings_(settings), resolved_sync_url_(std::move(resolved_sync_url)) {}

  // Restores a stored "personal" or "school"; any other stored text changes nothing.
  void loadAppMode();

  std::string GetAppMode();
  void SetAppMode(const std::string& mode);
  void ClearAppMode();
  bool IsPersonalMode();

 private:
  void applyMode(const std::string& mode);

  AppState& state_;
  const AppSettings& settings_;
  std::function<std::string()> resolved_sync_url_;
  // Orders whole mode changes and loads, so the stored mode and the one in memory end up the same.
  std::mutex change_mu_;
};

}  // namespace kestrowan::core
