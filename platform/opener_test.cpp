#include "platform/opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrowan::platform {
namespace {

// A stand-in xdg-open first on PATH that writes its argument count and arguments.
class XdgOpenerTest : public ::testing::Test {
 protected:
  XdgOpenerTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-opener-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    record_ = root_ / "opened.txt";
    const auto script = root_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record_.string() << ".part\" && mv \""
                          << record_.string() << ".part\" \"" << record_.string() << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    ::setenv("PATH", (root_.string() + ":" + old_path_).c_str(), 1);
  }
  ~XdgOpenerTest() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string recorded() {
    for (int i = 0; i < 200 && !std::filesystem::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path root_;
  std::filesystem::path record_;
  std::string old_path_;
};

TEST_F(XdgOpenerTest, TheTargetTravelsAsOneArgumentNeverAsCommandText) {
  XdgOpener opener;
  const std::string target = "/tmp/knowledge files/학교 규정; rm -rf $HOME `id`.pdf";
  EXPECT_EQ(opener.open(target), std::nullopt);
  EXPECT_EQ(recorded(), "1\n" + target + "\n");
}

TEST_F(XdgOpenerTest, ATargetThatWouldReadAsAnOptionIsRefused) {
  XdgOpener opener;
  EXPECT_TRUE(opener.open("--manual"));
  EXPECT_TRUE(opener.open(""));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
}  // namespace kestrowan::platform
