/*
 * Exercises report printing on real files below a temporary profile, mostly with a fake opener
 * that keeps the paths it was given. The lifetime passed to Printing steers each test: long where
 * the file must still be there to inspect, 50 ms where its removal is the point. The last test
 * uses the real XdgOpener with a script in place of xdg-open.
 */
#include "core/print_html.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/op_error.h"
#include "core/profile_dir.h"
#include "core/test_profile.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::core {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;

// Binary mode keeps the bytes as stored, so the result can be compared with the HTML that was
// passed in.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using kestrowan::testing::eventually;

// Returns the text of the OpError, or an empty string when the call went through. Any other
// exception passes on and fails the test.
std::string rejection(const std::function<void()>& call) {
  try {
    call();
  } catch (const OpError& e) {
    return e.what();
  }
  return "";
}

class PrintingTest : public test_support::TempProfile {};

TEST_F(PrintingTest, EveryCallGetsItsOwnPrivateFileEvenInTheSameMillisecond) {
  platform::FakeOpener opener;
  const std::filesystem::path folder = root() / "tmp" / "kestrowan-test";
  // Sixty seconds outlasts the test, so no timer removes a file before it is read back.
  Printing printing(opener, folder, 60s);
  const std::string html = "<html><body>출결 보고서 &amp; 상담</body></html>";

  // Two threads released together land in the same millisecond more often than not; the names
  // must differ every time.
  constexpr int kCalls = 8;
  std::vector<std::thread> threads;
  // Holds the threads in a yield loop until all of them exist, so that their calls on the one
  // Printing overlap.
  std::atomic<bool> go{false};
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      printing.OpenPrintHTML(html);
    });
  }
  go = true;
  for (auto& t : threads) t.join();

  const auto opened = opener.opened();
  ASSERT_EQ(opened.size(), static_cast<size_t>(kCalls));
  // The set drops duplicates, so equal sizes mean that all eight paths differ.
  EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()).size(), opened.size());
  for (const auto& path : opened) {
    const std::filesystem::path p(path);
    EXPECT_EQ(p.parent_path(), folder);
    EXPECT_EQ(p.filename().string().rfind("kestrowan_print_", 0), 0u) << path;
    EXPECT_EQ(p.extension(), ".html");
    EXPECT_EQ(readFile(p), html);
  }
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask leaves only the permission bits; 0700 lets the owner alone list or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrintingTest, TheFileIsRemovedWhenItsTimeIsUp) {
  platform::FakeOpener opener;
  Printing printing(opener, root() / "tmp" / "kestrowan-test", 50ms);
  printing.OpenPrintHTML("<p>x</p>");
  ASSERT_EQ(opener.opened().size(), 1u);
  const std::filesystem::path file = opener.opened()[0];
  // The removal happens on the timer's own thread, so the test polls for it instead of checking
  // once.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(file); }));
}

// Going away does not wait out a report's minute: the timer ends, and the file is left for the
// next start's tidying (the browser may still be reading it).
TEST_F(PrintingTest, GoingAwayEndsTheTimersAndLeavesTheFile) {
  platform::FakeOpener opener;
  std::filesystem::path file;
  {
    // The inner scope destroys the Printing while its timer still has nearly an hour to go.
    Printing printing(opener, root() / "tmp" / "kestrowan-test", std::chrono::hours(1));
    printing.OpenPrintHTML("<p>x</p>");
    ASSERT_EQ(opener.opened().size(), 1u);
    file = opener.opened()[0];
  }  // hangs for the hour when the timer cannot be stopped
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(PrintingTest, FailuresRejectWithTheirMessages) {
  platform::FakeOpener opener;
  // The opener's own text has to reach the caller unchanged behind the fixed prefix.
  opener.failWith("exec: \"xdg-open\": executable file not found in $PATH");
  const std::filesystem::path folder = root() / "tmp" / "kestrowan-test";
  Printing printing(opener, folder, 60s);
  EXPECT_EQ(rejection([&] { printing.OpenPrintHTML("<p>x</p>"); }),
            "브라우저 열기 실패: exec: \"xdg-open\": executable file not found in $PATH");
  EXPECT_TRUE(std::filesystem::is_empty(folder));  // nothing left behind

  // A file where the folder should be.
  const std::filesystem::path blocked = root() / "blocked";
  // A regular file at this path makes the folder step fail, before any report is created.
  std::ofstream(blocked).put('x');
  Printing nowhere(opener, blocked, 60s);
  const std::string text = rejection([&] { nowhere.OpenPrintHTML("<p>x</p>"); });
  // Only the prefix is compared, because the rest of the message comes from the platform layer.
  EXPECT_EQ(text.rfind("임시 파일 생성 실패: ", 0), 0u) << text;
}

// Another user who makes "kestrowan-<uid>" in the shared temporary folder first must not block
// printing or update downloads: both live where only this user can create folders.
TEST_F(PrintingTest, ReportsAndDownloadsNeverUseANameInTheSharedTemporaryFolder) {
  const std::filesystem::path shared = root() / "shared-tmp";
  std::filesystem::create_directories(shared);
  ScopedEnv tmpdir("TMPDIR", shared.string());
  // Takes the name with a plain file, so any code that wanted a folder of that name under TMPDIR
  // would fail here.
  std::ofstream(shared / ("kestrowan-" + std::to_string(::getuid()))) << "planted";
  const std::filesystem::path runtime = root() / "runtime";
  std::filesystem::create_directories(runtime);
  // Owner-only permissions make this folder fit the first case, a private runtime folder.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  struct Case {
    const char* what;
    std::optional<std::string> runtime_dir;
    std::filesystem::path reports;
  };
  // With XDG_RUNTIME_DIR set the reports go below it; with it unset they go to the run folder
  // under the home directory.
  const Case cases[] = {
      {"with a private runtime folder", runtime.string(), runtime / "kestrowan-print"},
      {"without one", std::nullopt, root() / "home" / ".kestrowan" / "run" / "kestrowan-print"},
  };
  for (const Case& c : cases) {
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", c.runtime_dir);
    EXPECT_EQ(printReportDir(), c.reports) << c.what;
    // The download folder is the same in both cases, as it follows APPDATA and not the runtime
    // folder.
    EXPECT_EQ(updateDownloadDir(), root() / "appdata" / "kestrowan" / "updates") << c.what;
    platform::FakeOpener opener;
    // The one-argument constructor asks printReportDir for its folder, so it must run after this
    // case's environment is in place.
    Printing printing(opener);
    ASSERT_EQ(rejection([&] { printing.OpenPrintHTML("<p>성적표</p>"); }), "") << c.what;
    ASSERT_EQ(opener.opened().size(), 1u);
    EXPECT_EQ(std::filesystem::path(opener.opened()[0]).parent_path(), c.reports) << c.what;
  }
  // Without APPDATA the base becomes .kestrowan in the home directory, and the usual
  // kestrowan/updates is added below it, hence the two similar names in the path.
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  EXPECT_EQ(updateDownloadDir(), root() / "home" / ".kestrowan" / "kestrowan" / "updates");
}

TEST_F(PrintingTest, ReportsLeftByAnEarlierRunAreRemovedAtStart) {
  platform::FakeOpener opener;
  const std::filesystem::path folder = root() / "run" / "kestrowan-print";
  // Stays alive with timers of an hour while the next object tidies up, so the files can only have
  // gone through removeLeftReports.
  Printing earlier(opener, folder, 1h);
  earlier.OpenPrintHTML("<p>학생 상담 기록</p>");
  earlier.OpenPrintHTML("<p>출결</p>");
  // Has neither the prefix nor the suffix of a report, so the tidying must pass it over.
  std::ofstream(folder / "notes.txt") << "not ours";
  ASSERT_EQ(opener.opened().size(), 2u);

  Printing next(opener, folder, 1h);
  next.removeLeftReports();
  for (const auto& path : opener.opened()) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  // Tidying a folder that does not exist must not create it as a side effect.
  Printing(opener, root() / "never-made", 1h).removeLeftReports();
  EXPECT_FALSE(std::filesystem::exists(root() / "never-made"));
}

TEST_F(PrintingTest, AFolderWithShellCharactersReachesTheBrowserAsOneArgument) {
  // A stand-in for xdg-open that records its arguments one per line.
  const std::filesystem::path bin = root() / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path log = root() / "xdg-open.log";
  {
    std::ofstream script(bin / "xdg-open");
    // The redirection covers the whole loop, so the log holds every argument of one call, each
    // ended by a newline.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // Putting the script's folder first makes the lookup find it before an installed xdg-open, while
  // the rest of the search path stays usable.
  ScopedEnv path_env("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));

  platform::XdgOpener opener;
  // A shell would split this name at the blanks and the ampersand and run the two substitutions;
  // passed as a plain argument it stays one path.
  const std::filesystem::path folder = root() / "my reports & $(touch pwned); `id`";
  Printing printing(opener, folder, 60s);
  printing.OpenPrintHTML("<p>출력</p>");

  // The shell creates the log before the loop prints into it, so the file existing is not enough
  // and the test also waits for content.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log) && !readFile(log).empty(); }));
  const std::string args = readFile(log);
  // One newline means one argument; a path split at its blanks would have given several lines.
  ASSERT_EQ(std::count(args.begin(), args.end(), '\n'), 1) << args;
  // Drops the newline that the script added after the path.
  const std::filesystem::path opened = args.substr(0, args.size() - 1);
  EXPECT_EQ(opened.parent_path(), folder);
  EXPECT_EQ(readFile(opened), "<p>출력</p>");
  // Had a shell expanded the folder name, its touch command would have left this file behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

}  // namespace
}  // namespace kestrowan::core
