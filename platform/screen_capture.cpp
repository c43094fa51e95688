#include "platform/screen_capture.h"

#include <dlfcn.h>

namespace kestrowan::platform {

GdkScreenCapture::CaptureFn GdkScreenCapture::load(std::string& error) {
  std::lock_guard lock(mu_);
  if (capture_) return capture_;
  std::filesystem::path path = module_;
  if (path.empty()) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      error = "cannot find the program's folder: " + ec.message();
      return nullptr;
    }
    path = exe.parent_path() / kScreenCaptureModuleName;
  }
  // Kept loaded for the life of the process, like the window module.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    error = why ? why : "cannot load " + path.string();
    return nullptr;
  }
  capture_ = reinterpret_cast<CaptureFn>(::dlsym(module, "kestrowan_capture_screen_png"));
  if (!capture_) error = path.string() + " has no screen capture";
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
