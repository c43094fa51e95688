#include "platform/opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/eventually.h"

namespace kestrowan::platform {
namespace {

// A stand-in xdg-open first on PATH: each run writes its argument count and arguments to a file
// of its own, named after its process, which appears whole.
class XdgOpenerTest : public ::testing::Test {
 protected:
  XdgOpenerTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-opener-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    runs_ = root_ / "runs";
    std::filesystem::create_directory(runs_);
    const auto script = root_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << runs_.string() << "/.$$\" && mv \""
                          << runs_.string() << "/.$$\" \"" << runs_.string() << "/$$\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    ::setenv("PATH", (root_.string() + ":" + old_path_).c_str(), 1);
  }
  ~XdgOpenerTest() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // What each finished run wrote, in no particular order.
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(runs_)) {
      if (entry.path().filename().string().front() == '.') continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }
  // The runs once `n` have finished; the opener does not wait for its child, so neither can we.
  std::vector<std::string> runsOnce(size_t n) const {
    EXPECT_TRUE(kestrowan::testing::eventually([&] { return runs().size() >= n; }));
    return runs();
  }

  std::filesystem::path root_;
  std::filesystem::path runs_;
  std::string old_path_;
};

TEST_F(XdgOpenerTest, TheTargetTravelsAsOneArgumentNeverAsCommandText) {
  XdgOpener opener;
  const std::string target = "/tmp/knowledge files/학교 규정; rm -rf $HOME `id`.pdf";
  EXPECT_EQ(opener.open(target), std::nullopt);
  EXPECT_EQ(runsOnce(1), std::vector<std::string>{"1\n" + target + "\n"});
}

TEST_F(XdgOpenerTest, ATargetThatWouldReadAsAnOptionIsRefused) {
  XdgOpener opener;
  EXPECT_TRUE(opener.open("--manual"));
  EXPECT_TRUE(opener.open(""));
  // A target opened after them: once its run has finished it is the only one, where a run for
  // either refused target would have begun before it.
  EXPECT_EQ(opener.open("/tmp/뒤에 연 파일.pdf"), std::nullopt);
  EXPECT_EQ(runsOnce(1), std::vector<std::string>{"1\n/tmp/뒤에 연 파일.pdf\n"});
}

}  // namespace
}  // namespace kestrowan::platform
