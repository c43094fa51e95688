#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/log.h"
#include "platform/screen_capture.h"
#include "tests/fakes/scratch_dir.h"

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

namespace fs = std::filesystem;

bool mapped(const fs::path& path) {
  std::ifstream maps("/proc/self/maps");
  const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return all.find(path.parent_path().string()) != std::string::npos;
}

bool loggedAbout(const fs::path& path) {
  const auto lines = base::logRingEntries();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find("[Screen] the screen capture module is not loaded: ") != std::string::npos &&
           line.find(path.string()) != std::string::npos;
  });
}

// A capture module another user could have put or changed never runs as the teacher: a copy
// others may write, a link to a good copy and a pipe are each refused before anything of them is
// mapped, the reason is logged and the capture fails plainly. The ordinary file loads and runs.
TEST(GdkScreenCapture, LoadsOnlyAModuleNoOtherUserCouldChange) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  kestrowan::testing::ScratchDir dir("screen_capture_module");
  const auto copyModule = [&](const std::string& folder, fs::perms perms) {
    fs::create_directories(dir.path() / folder);
    const fs::path to = dir.path() / folder / kScreenCaptureModuleName;
    fs::copy_file(KESTROWAN_SCREEN_CAPTURE_MODULE, to);
    fs::permissions(to, perms);
    return to;
  };
  const fs::path writable = copyModule("writable", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  const fs::path good_for_link = copyModule("linked_target", fs::perms::owner_all);
  fs::create_directories(dir.path() / "link");
  const fs::path link = dir.path() / "link" / kScreenCaptureModuleName;
  fs::create_symlink(good_for_link, link);
  fs::create_directories(dir.path() / "pipe");
  const fs::path pipe = dir.path() / "pipe" / kScreenCaptureModuleName;
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  struct Case {
    fs::path path;
    const char* reason;
  };
  for (const Case& c : {Case{writable, "refused"}, Case{link, "cannot open"}, Case{pipe, "refused"}}) {
    SCOPED_TRACE(c.path.string());
    GdkScreenCapture capture(c.path);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const ScreenImage image = capture.capturePrimaryScreen();
      EXPECT_FALSE(image.ok());
      EXPECT_TRUE(image.png.empty());
      EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    }
    EXPECT_FALSE(mapped(c.path)) << "a refused module was mapped";
    EXPECT_TRUE(loggedAbout(c.path));
  }
  EXPECT_FALSE(mapped(good_for_link)) << "the link's target was loaded through it";

  const fs::path ordinary = copyModule("ordinary", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  GdkScreenCapture capture(ordinary);
  EXPECT_EQ(capture.capturePrimaryScreen().error, "no display: DISPLAY is not set");
  EXPECT_TRUE(mapped(ordinary));
}

}  // namespace
}  // namespace kestrowan::platform
