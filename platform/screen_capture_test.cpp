#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <thread>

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

TEST(GdkScreenCapture, PostsToARunningLoopAndGetsItsAnswer) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread loop_thread([loop] { g_main_loop_run(loop); });
  while (!g_main_loop_is_running(loop)) std::this_thread::yield();
  GdkScreenCapture capture(KESTROWAN_SCREEN_CAPTURE_MODULE);
  // The loop owns the main context, as the window's loop does: the capture runs there and its
  // cause comes back (a lost answer would end in the 10-second wait's text).
  const ScreenImage image = capture.capturePrimaryScreen();
  EXPECT_EQ(image.error, "no display: DISPLAY is not set");
  g_main_loop_quit(loop);
  loop_thread.join();
  g_main_loop_unref(loop);
}

TEST(GdkScreenCapture, AMissingModuleIsACause) {
  GdkScreenCapture capture("/nonexistent/libkestrowan_screen_capture.so");
  const ScreenImage image = capture.capturePrimaryScreen();
  EXPECT_FALSE(image.ok());
  EXPECT_NE(image.error.find("/nonexistent/libkestrowan_screen_capture.so"), std::string::npos) << image.error;
}

}  // namespace
}  // namespace kestrowan::platform
