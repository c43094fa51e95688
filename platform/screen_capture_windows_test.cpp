/*
 * Drives PowerShellScreenCapture with a fake command runner that records the options of each run
 * and writes the picture itself, so no PowerShell is needed. The capture passes the target path
 * through the environment, the fake writes there, and the capture then reads the bytes back and
 * removes the file. One test follows a good run in a folder with an awkward name, the other the
 * error text of each way to fail.
 */
#include "platform/screen_capture_windows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/uuid.h"

namespace kestrowan::platform {
namespace {

class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (base::newUuid() + name)) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Stands in for PowerShell: writes the bytes to the path its environment names.
CommandRunner fakePowerShell(std::vector<base::ProcessOptions>& runs, const std::string& bytes, int exit_code = 0) {
  // runs is held by reference and must outlive the capture; bytes is copied. Exit code 0 with
  // empty bytes writes no file, which is how a test reaches the read failure.
  return [&runs, bytes, exit_code](const base::ProcessOptions& o) {
    runs.push_back(o);
    base::ProcessResult r;
    r.exit_code = exit_code;
    if (exit_code == 0 && !bytes.empty()) std::ofstream(o.extra_env.at(0).second, std::ios::binary) << bytes;
    return r;
  };
}

TEST(PowerShellScreenCapture, ApostropheInTheTemporaryFolderStaysData) {
  TempDir temp("O'Brien 선생님");
  std::vector<base::ProcessOptions> runs;
  const std::filesystem::path file = temp.path() / kScreenshotFileName;
  // A file already lies at the target path, so the test also shows that its old content is not
  // returned as the new picture.
  std::ofstream(file) << "an earlier capture";
  PowerShellScreenCapture capture(fakePowerShell(runs, "\x89PNG-bytes"), temp.path());
  const ScreenImage image = capture.capturePrimaryScreen();
  ASSERT_TRUE(image.ok()) << image.error;
  EXPECT_EQ(image.png, "\x89PNG-bytes");
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, windowsScreenCaptureArgv());
  // The folder name holds a quote that could end a string in a script, so it may appear only in
  // the environment, not in an argument.
  for (const auto& arg : runs[0].argv) EXPECT_EQ(arg.find("O'Brien"), std::string::npos);
  EXPECT_EQ(runs[0].extra_env.at(0), (std::pair<std::string, std::string>{kScreenshotPathVariable, file.string()}));
}

TEST(PowerShellScreenCapture, FailuresNameTheirStep) {
  TempDir temp("capture");
  std::vector<base::ProcessOptions> runs;
  EXPECT_EQ(PowerShellScreenCapture(fakePowerShell(runs, "", 1), temp.path()).capturePrimaryScreen().error,
            "powershell failed: exit status 1");
  const ScreenImage unread = PowerShellScreenCapture(fakePowerShell(runs, ""), temp.path()).capturePrimaryScreen();
  // rfind with position 0 matches only at the start, so the rest of the message may vary.
  EXPECT_EQ(unread.error.rfind("read failed: open ", 0), 0u) << unread.error;
  base::ProcessResult missing;
  missing.error = "exec: \"powershell\": executable file not found in $PATH";
  const ScreenImage none = PowerShellScreenCapture([&](const base::ProcessOptions&) { return missing; }, temp.path()).capturePrimaryScreen();
  EXPECT_EQ(none.error, "powershell failed: " + missing.error);
}

}  // namespace
}  // namespace kestrowan::platform
