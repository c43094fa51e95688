#include "platform/screen_capture.h"

#include "base/log.h"
#include "base/own_module.h"

namespace kestrowan::platform {

GdkScreenCapture::CaptureFn GdkScreenCapture::load(std::string& error) {
  std::lock_guard lock(mu_);
  if (capture_) return capture_;
  // Only a module no other user could have put or changed runs as the teacher; asked again at
  // the next capture, as the file may have been put right meanwhile. Kept loaded for the life
  // of the process, like the window module.
  std::string why;
  capture_ = base::loadOwnFactory<CaptureFn>(module_, kScreenCaptureModuleName, "kestrowan_capture_screen_png",
                                             "screen capture", why);
  if (!capture_) {
    base::logf("[Screen] the screen capture module is not loaded: {}", why);
    error = why;
  }
  return capture_;
}

ScreenImage GdkScreenCapture::capturePrimaryScreen() {
  ScreenImage image;
  const CaptureFn capture = load(image.error);
  if (!capture) return image;
  if (!capture(&image.png, &image.error)) {
    image.png.clear();
    if (image.error.empty()) image.error = "the screen could not be read";
  }
  return image;
}

}  // namespace kestrowan::platform
