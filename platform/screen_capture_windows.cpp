/*
 * Takes the screenshot in a child process and hands the result over through a file. The capture
 * clears any old file, runs the script with the path in its environment, then reads the bytes and
 * deletes the file. A failed run or open returns early with image.error set, which is what makes
 * ok() false.
 */
#include "platform/screen_capture_windows.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrowan::platform {

std::string windowsScreenCaptureScript() {
  // Only the variable's name is joined into the script, so a path with quotes or spaces needs no
  // escaping.
  return std::string("$path = $env:") + kScreenshotPathVariable + "\n" +
         "Add-Type -AssemblyName System.Windows.Forms\n"
         "Add-Type -AssemblyName System.Drawing\n"
         "$bounds = [System.Windows.Forms.Screen]::PrimaryScreen.Bounds\n"
         "$bitmap = New-Object System.Drawing.Bitmap $bounds.Width, $bounds.Height\n"
         "$graphics = [System.Drawing.Graphics]::FromImage($bitmap)\n"
         "try {\n"
         "  $graphics.CopyFromScreen($bounds.Location, [System.Drawing.Point]::Empty, $bounds.Size)\n"
         "  $bitmap.Save($path, [System.Drawing.Imaging.ImageFormat]::Png)\n"
         "} finally {\n"
         "  $graphics.Dispose()\n"
         "  $bitmap.Dispose()\n"
         "}\n";
}

std::vector<std::string> windowsScreenCaptureArgv() {
  return {"powershell", "-NoProfile", "-Command", windowsScreenCaptureScript()};
}

ScreenImage PowerShellScreenCapture::capturePrimaryScreen() {
  ScreenImage image;
  const std::filesystem::path file = temp_dir_ / kScreenshotFileName;
  std::error_code ignored;
  // A leftover from an earlier run must not be read as this capture; a missing file is no error
  // here.
  std::filesystem::remove(file, ignored);

  base::ProcessOptions options;
  options.argv = windowsScreenCaptureArgv();
  options.extra_env = {{kScreenshotPathVariable, file.string()}};
  options.timeout = std::chrono::seconds(30);
  const base::ProcessResult result = run_(options);
  if (!result.success()) {
    image.error = "powershell failed: " + childFailure(result);
    return image;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    image.error = "read failed: open " + file.string() + ": " + std::strerror(errno);
    return image;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Closed first because Windows refuses to delete a file this stream still holds open.
  in.close();
  std::filesystem::remove(file, ignored);
  image.png = bytes.str();
  return image;
}

}  // namespace kestrowan::platform
