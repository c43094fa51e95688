#pragma once
// A picture of the primary screen as PNG bytes, made in memory. On this machine GDK reads the
// root window of the X display; it lives in a module of its own (libkestrowan_screen_capture.so
// beside the executable), loaded at the first capture, so a start without a display never maps
// the desktop libraries.
#include <filesystem>
#include <mutex>
#include <string>

extern "C" bool kestrowan_capture_screen_png(std::string* png, std::string* error);

namespace kestrowan::platform {

inline constexpr char kScreenCaptureModuleName[] = "libkestrowan_screen_capture.so";

struct ScreenImage {
  std::string png;    // the PNG file's bytes when the capture worked
  std::string error;  // the cause otherwise, e.g. "no display: DISPLAY is not set"
  bool ok() const { return error.empty(); }
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual ScreenImage capturePrimaryScreen() = 0;
};

class GdkScreenCapture : public ScreenCapture {
 public:
  // The module beside the running executable unless a path is given.
  explicit GdkScreenCapture(std::filesystem::path module = {}) : module_(std::move(module)) {}
  ScreenImage capturePrimaryScreen() override;

 private:
  using CaptureFn = bool (*)(std::string*, std::string*);
  CaptureFn load(std::string& error);

  std::filesystem::path module_;
  std::mutex mu_;
  CaptureFn capture_ = nullptr;
};

class FakeScreenCapture : public ScreenCapture {
 public:
  explicit FakeScreenCapture(ScreenImage answer) : answer_(std::move(answer)) {}
  ScreenImage capturePrimaryScreen() override { return answer_; }

 private:
  ScreenImage answer_;
};

}  // namespace kestrowan::platform
