#pragma once
// The Windows form of the screen capture: a PowerShell script draws the primary screen into a
// bitmap and saves it as PNG to a file in the temporary folder, which is read and removed. The
// file's path reaches the script through its environment, never through the script's text.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine_info_windows.h"
#include "platform/screen_capture.h"

namespace kestrowan::platform {

inline constexpr char kScreenshotFileName[] = "kestrowan_screenshot.png";
inline constexpr char kScreenshotPathVariable[] = "KESTROWAN_SCREENSHOT_PATH";

std::string windowsScreenCaptureScript();
std::vector<std::string> windowsScreenCaptureArgv();

class PowerShellScreenCapture : public ScreenCapture {
 public:
  PowerShellScreenCapture(CommandRunner run, std::filesystem::path temp_dir)
      : run_(std::move(run)), temp_dir_(std::move(temp_dir)) {}
  ScreenImage capturePrimaryScreen() override;

 private:
  CommandRunner run_;
  std::filesystem::path temp_dir_;
};

}  // namespace kestrowan::platform
