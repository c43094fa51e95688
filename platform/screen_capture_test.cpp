#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/screen_capture.h"

namespace kestrowan::platform {
namespace {

TEST(GdkScreenCapture, WithoutADisplayFailsWithItsCause) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  GdkScreenCapture capture(KESTROWAN_SCREEN_CAPTURE_MODULE);
  const ScreenImage image = capture.capturePrimaryScreen();
  EXPECT_FALSE(image.ok());
  EXPECT_EQ(image.error, "no display: DISPLAY is not set");
  EXPECT_TRUE(image.png.empty());
}

TEST(GdkScreenCapture, AMissingModuleIsACause) {
  GdkScreenCapture capture("/nonexistent/libkestrowan_screen_capture.so");
  const ScreenImage image = capture.capturePrimaryScreen();
  EXPECT_FALSE(image.ok());
  EXPECT_NE(image.error.find("/nonexistent/libkestrowan_screen_capture.so"), std::string::npos) << image.error;
}

}  // namespace
}  // namespace kestrowan::platform
