/*
 * Checks registration for start at login, through XDG desktop entries and through the Windows Run
 * key. The XDG cases write real files under a fresh temporary directory and read them back as
 * text. The Windows cases swap the process runner for a lambda that records argument vectors and
 * plays back canned results, so no registry is touched. In both, ensureEntry returns true when it
 * wrote and false when the existing entry already matched.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace kestrowan::platform {
namespace {

class XdgAutostartTest : public ::testing::Test {
 protected:
  XdgAutostartTest() {
    // mkdtemp fills in the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-autostart-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~XdgAutostartTest() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string entryText(const XdgAutostart& autostart) const {
    std::ifstream in(autostart.entryPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path root_;
};

TEST_F(XdgAutostartTest, WritesOnceAndRewritesAfterTheExecutableMoved) {
  // Neither config nor autostart exists under the fresh root, so the first ensureEntry has to
  // create both levels.
  XdgAutostart autostart(root_ / "config" / "autostart");
  const std::filesystem::path exe = "/opt/kestrowan/kestrowan";
  EXPECT_TRUE(autostart.ensureEntry(exe));
  EXPECT_EQ(autostart.entryPath(), root_ / "config" / "autostart" / "KestrowanDerezor.desktop");
  const std::string written = entryText(autostart);
  EXPECT_NE(written.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(written.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(written.find("Exec=\"/opt/kestrowan/kestrowan\"\n"), std::string::npos) << written;

  // Unchanged executable: the entry is left exactly as it is, even with the teacher's own additions.
  { std::ofstream(autostart.entryPath(), std::ios::app) << "X-Note=kept\n"; }
  // The appended line would be lost if a matching entry were regenerated.
  EXPECT_FALSE(autostart.ensureEntry(exe));
  EXPECT_NE(entryText(autostart).find("X-Note=kept"), std::string::npos);

  // Another executable path makes the entry stale. The space and the Korean letters must reach the
  // Exec line unaltered, and be recognised when the file is read back.
  EXPECT_TRUE(autostart.ensureEntry("/home/t/새 폴더/kestrowan"));
  EXPECT_NE(entryText(autostart).find("Exec=\"/home/t/새 폴더/kestrowan\"\n"), std::string::npos);
  EXPECT_FALSE(autostart.ensureEntry("/home/t/새 폴더/kestrowan"));
}

TEST_F(XdgAutostartTest, RegisterStartupUsesTheResolvedExecutableAndStaysSilentWithout) {
  XdgAutostart autostart(root_ / "autostart");
  // An empty path means the executable could not be resolved; no file may appear then.
  registerStartup(autostart, [] { return std::filesystem::path(); });
  EXPECT_FALSE(std::filesystem::exists(autostart.entryPath()));

  registerStartup(autostart);  // this test binary, links resolved
  const std::string text = entryText(autostart);
  EXPECT_NE(text.find(currentExecutable().string()), std::string::npos) << text;
  EXPECT_FALSE(currentExecutable().empty());
  EXPECT_FALSE(std::filesystem::is_symlink(currentExecutable()));
}

TEST(DesktopExecValueTest, QuotesAndEscapesThePath) {
  // Inside the double quotes a quote, dollar sign, backtick or backslash gains a backslash; a
  // percent sign is doubled, because a single one begins a field code.
  const struct {
    const char* path;
    const char* exec;  // as the launcher reads it, before the file's own string escapes
  } cases[] = {
      {"/usr/bin/kestrowan", R"("/usr/bin/kestrowan")"},
      {"/home/t/my apps/kestrowan", R"("/home/t/my apps/kestrowan")"},
      {"/a/\"q\"/k", R"("/a/\"q\"/k")"},
      {"/a/$HOME/`x`/k", R"("/a/\$HOME/\`x\`/k")"},
      {"/a/b\\c/k", R"("/a/b\\c/k")"},
      {"/a/100%/k", R"("/a/100%%/k")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;

  // In the file, the backslashes of the quoting are escaped once more.
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-autostart-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  XdgAutostart autostart(root);
  ASSERT_TRUE(autostart.ensureEntry("/a/b\\c/$k"));
  std::ifstream in(autostart.entryPath());
  std::stringstream text;
  text << in.rdbuf();
  // Traced for /a/b\c/$k: quoting makes the one backslash two and puts one before the dollar sign;
  // the file's escaping doubles these to four and two.
  EXPECT_NE(text.str().find(R"(Exec="/a/b\\\\c/\\$k")"), std::string::npos) << text.str();
  EXPECT_FALSE(autostart.ensureEntry("/a/b\\c/$k"));  // and it reads back as the same command
  std::filesystem::remove_all(root);
}

TEST(WindowsRunAutostartTest, ArgumentVectors) {
  EXPECT_EQ(windowsRunQueryArgs(), (std::vector<std::string>{"reg", "query",
                                                             "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                                             "/v", "KestrowanDerezor"}));
  // The path stays a single element with no quotes added despite its space; /f overwrites an
  // existing value without asking.
  EXPECT_EQ(windowsRunAddArgs("C:\\Program Files\\kestrowan\\kestrowan.exe"),
            (std::vector<std::string>{"reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                                      "KestrowanDerezor", "/t", "REG_SZ", "/d",
                                      "C:\\Program Files\\kestrowan\\kestrowan.exe", "/f"}));
}

TEST(WindowsRunAutostartTest, AddsOnlyWhenTheQueryDoesNotShowThePath) {
  const std::string exe = "C:\\Users\\t\\AppData\\Local\\kestrowan\\kestrowan.exe";
  // The last row pairs a failing exit code with output holding the path: output from a failed
  // query must not count as a match.
  const struct {
    const char* name;
    int query_exit;
    std::string query_out;
    bool adds;
  } cases[] = {
      {"entry is right", 0, "    KestrowanDerezor    REG_SZ    " + exe + "\r\n", false},
      {"entry points elsewhere", 0, "    KestrowanDerezor    REG_SZ    D:\\old\\kestrowan.exe\r\n", true},
      {"no entry", 1, "", true},
      {"query fails but prints the path", 1, exe, true},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> calls;
    WindowsRunAutostart autostart([&](const base::ProcessOptions& options) {
      calls.push_back(options.argv);
      base::ProcessResult result;
      // The call is recorded first, so a size of 1 marks the query; a following add gets exit code
      // 0.
      result.exit_code = calls.size() == 1 ? c.query_exit : 0;
      if (calls.size() == 1) result.out = c.query_out;
      return result;
    });
    EXPECT_EQ(autostart.ensureEntry(exe), c.adds) << c.name;
    ASSERT_EQ(calls.size(), c.adds ? 2u : 1u) << c.name;
    EXPECT_EQ(calls[0], windowsRunQueryArgs()) << c.name;
    if (c.adds) {
      EXPECT_EQ(calls[1], windowsRunAddArgs(exe)) << c.name;
    }
  }
}

}  // namespace
}  // namespace kestrowan::platform
