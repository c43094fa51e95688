/*
 * Starts real child processes, mostly through small sh scripts, and checks what the runner reports
 * about them and what they leave behind. A typical test fills a ProcessOptions, runs it and
 * compares the captured output, exit code and error text. Where a process has to disappear, the
 * test gets its pid and polls through `eventually`, because a kill or a background reap takes
 * effect a little later. Failures to start are checked by their exact text, so rewording an error
 * in the runner breaks tests here.
 */
#include "base/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/fakes/eventually.h"

namespace kestrowan::base {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The ten-second limit turns a child that hangs into a failed expectation instead of a stuck test
// run.
ProcessResult run(std::vector<std::string> argv) {
  ProcessOptions options;
  options.argv = std::move(argv);
  options.timeout = 10s;
  return runProcess(options);
}

ProcessResult shell(const std::string& script) { return run({"sh", "-c", script}); }

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "kw-proc-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // With links resolved, the path equals what `pwd` prints in a child started there.
    path_ = fs::canonical(pattern);
  }
  ~TempDir() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gone or only a zombie; used to check that killed processes do not keep running.
bool processEnded(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // No stat file means the process has already been reaped.
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or ")", so the last ")" is
  // the one that ends it. In "12 (sh) Z 1" it is at index 6 and the state letter at index 8.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so this
// is stricter than processEnded: it becomes true only after the reaping.
bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

using kestrowan::testing::eventually;

TEST(ProcessRunnerTest, CapturesStdoutAndStderrSeparately) {
  const ProcessResult r = shell("echo out; echo err >&2; echo more");
  EXPECT_TRUE(r.started()) << r.error;
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "out\nmore\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_FALSE(r.timed_out);
}

// The order survives because both streams are duplicates of one pipe's write end; two pipes could
// not tell which write came first.
TEST(ProcessRunnerTest, CombinedOutputKeepsTheOrderOfWrites) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "echo one; echo two >&2; echo three; echo four >&2"};
  options.combine_output = true;
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success()) << r.error;
  EXPECT_EQ(r.out, "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(r.err, "");
}

TEST(ProcessRunnerTest, ReportsExitCodes) {
  // 255 is the largest status an exit can carry, as the system keeps only its low eight bits.
  for (const int code : {0, 1, 3, 42, 255}) {
    SCOPED_TRACE(code);
    const ProcessResult r = shell("exit " + std::to_string(code));
    EXPECT_TRUE(r.started());
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(r.success(), code == 0);
  }
  // The shell kills itself, so there is no exit status to report and the code is -1. An unset
  // timed_out is what tells this from a kill at the deadline.
  const ProcessResult killed = shell("kill -9 $$");
  EXPECT_TRUE(killed.started());
  EXPECT_EQ(killed.exit_code, -1);
  EXPECT_FALSE(killed.timed_out);
  EXPECT_FALSE(killed.success());
}

TEST(ProcessRunnerTest, TimeoutKillsTheWholeProcessGroup) {
  ProcessOptions options;
  // The background sleep stands for anything the child started: it must die with it.
  options.argv = {"sh", "-c", "sleep 30 & echo $!; sleep 30"};
  options.timeout = 300ms;
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.started()) << r.error;
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_FALSE(r.success());
  // The pid was printed before the deadline, so this also shows that output captured ahead of a
  // kill is kept. atoi gives 0 for empty output, which the next line rejects.
  const int grandchild = std::atoi(r.out.c_str());
  ASSERT_GT(grandchild, 0) << r.out;
  // The orphaned sleep is reaped by another process at a time of its choosing, so a zombie has to
  // count as ended here.
  EXPECT_TRUE(eventually([&] { return processEnded(grandchild); }));
}

TEST(ProcessRunnerTest, ExitBeforeTheDeadlineIsNotATimeout) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "echo quick"};
  options.timeout = 5s;
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "quick\n");
}

TEST(ProcessRunnerTest, OutputLeftOpenByABackgroundProcessDoesNotHang) {
  ProcessOptions options;
  // The sleep inherits standard output, so the pipe stays open after sh has exited. No timeout is
  // set: what ends the reading is the runner's two-second drain, and the test takes about that
  // long.
  options.argv = {"sh", "-c", "sleep 20 & echo $!"};
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success()) << r.error;
  const int background = std::atoi(r.out.c_str());
  // The check matters for the kill below: pid 0 would send the signal to this test's own process
  // group.
  ASSERT_GT(background, 0) << r.out;
  ::kill(background, SIGKILL);
}

TEST(ProcessRunnerTest, MissingProgramIsReportedNotRun) {
  // Without a slash the name fails in the PATH lookup, before any spawn.
  const ProcessResult r = run({"kestrowan-no-such-program"});
  EXPECT_FALSE(r.started());
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.error, "exec: \"kestrowan-no-such-program\": executable file not found in $PATH");

  // With a slash the lookup is skipped, so this error comes from the spawn call itself and has a
  // different prefix.
  const ProcessResult by_path = run({"/nonexistent/kestrowan-tool", "x"});
  EXPECT_FALSE(by_path.started());
  EXPECT_EQ(by_path.error, "fork/exec /nonexistent/kestrowan-tool: no such file or directory");

  EXPECT_FALSE(run({}).started());

  ProcessOptions in_missing_dir;
  in_missing_dir.argv = {"true"};
  // The folder is tested before the spawn; the error names it rather than the program, which does
  // exist.
  in_missing_dir.working_dir = "/nonexistent/dir";
  const ProcessResult no_dir = runProcess(in_missing_dir);
  EXPECT_FALSE(no_dir.started());
  EXPECT_EQ(no_dir.error, "chdir /nonexistent/dir: no such file or directory");
}

TEST(ProcessRunnerTest, FeedsStandardInput) {
  ProcessOptions options;
  options.argv = {"cat"};
  options.stdin_data = "첫 줄\nsecond line\n";
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success()) << r.error;
  EXPECT_EQ(r.out, options.stdin_data);

  // Without input the child reads end-of-file at once instead of waiting.
  ProcessOptions empty;
  empty.argv = {"cat"};
  empty.timeout = 5s;
  const ProcessResult e = runProcess(empty);
  EXPECT_TRUE(e.success());
  EXPECT_FALSE(e.timed_out);
  EXPECT_EQ(e.out, "");
}

// tee copies its input to both outputs, and 3 MiB is far more than a pipe holds. A caller that
// wrote everything before reading would block on a full input pipe while tee blocked on full
// output pipes.
TEST(ProcessRunnerTest, LargeInputAndOutputOnBothStreamsDoNotDeadlock) {
  ProcessOptions options;
  options.argv = {"sh", "-c", "tee /dev/stderr"};
  options.stdin_data.resize(3 * 1024 * 1024);
  // The repeating alphabet makes a lost or misplaced chunk visible, where one repeated letter
  // would hide a swap.
  for (size_t i = 0; i < options.stdin_data.size(); ++i) options.stdin_data[i] = static_cast<char>('a' + i % 26);
  options.timeout = 20s;
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success()) << r.error;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out.size(), options.stdin_data.size());
  EXPECT_EQ(r.err.size(), options.stdin_data.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(r.out == options.stdin_data);
}

TEST(ProcessRunnerTest, ChildThatIgnoresItsInputDoesNotBreakTheCaller) {
  ProcessOptions options;
  // The shell closes its standard input, so the caller's write fails with EPIPE. Unless SIGPIPE is
  // held back during the write, its default action would end the test program.
  options.argv = {"sh", "-c", "exec 0<&-; echo done"};
  // Too large to fit in the pipe, so the data cannot all be written before the child closes its
  // end.
  options.stdin_data = std::string(4 * 1024 * 1024, 'x');
  options.timeout = 10s;
  const ProcessResult r = runProcess(options);
  EXPECT_TRUE(r.success()) << r.error;
  EXPECT_EQ(r.out, "done\n");
}

TEST(ProcessRunnerTest, ArgumentsReachTheProgramVerbatim) {
  TempDir dir;
  const std::vector<std::string> args = {
      "two words", "$(touch pwned)", "`touch pwned2`", "; rm -rf pwned3", "a|b&c>d", "'single'", "\"double\"",
      "*",         "",               "back\\slash",    "학생 이름",        "--flag=1",
  };
  ProcessOptions options;
  // printf reuses its format until the arguments run out, giving one bracketed line per argument;
  // the empty one shows as "[]".
  options.argv = {"printf", "[%s]\\n"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.working_dir = dir.path();
  const ProcessResult r = runProcess(options);
  ASSERT_TRUE(r.success()) << r.error << r.err;
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(r.out, expected);
  // Had a shell expanded the arguments, the touch commands would have left files in this folder,
  // which is the child's working folder.
  EXPECT_TRUE(fs::is_empty(dir.path())) << "an argument was run by a shell";
}

// The data limit holds from the child's first instruction: what it starts at once (a script's
// interpreter) has it too, and the arguments still arrive as given.
TEST(ProcessRunnerTest, TheMemoryLimitHoldsForWhatTheChildStartsAtOnce) {
  ProcessOptions options;
  // /proc/self is grep's own entry, so the limit shown is the one a process forked by sh
  // inherited. The two words after the script arrive as $0 and $1.
  options.argv = {"sh", "-c", "grep 'Max data size' /proc/self/limits; printf '[%s]' \"$0\" \"$1\"", "학생 이름", "--x"};
  // 96 << 20 is 100663296, expected twice below because the soft and hard limits are set alike.
  options.memory_limit_bytes = size_t{96} << 20;
  // A limit applied after the start would race with sh forking grep and could win by luck in a
  // single run.
  for (int round = 0; round < 20; ++round) {
    const ProcessResult r = runProcess(options);
    ASSERT_TRUE(r.success()) << r.error << r.err;
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Max data size +100663296 +100663296"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("[학생 이름][--x]"));
  }
}

// A NUL would cut the C string exec receives: "a\0b" would reach the child as "a".
TEST(ProcessRunnerTest, RefusesANulAnywhereBeforeStarting) {
  TempDir dir;
  const std::string marker = (dir.path() / "ran").string();
  // Puts the NUL after the first byte, so "touch" becomes "t\0ouch". The string must not be empty,
  // or insert throws.
  const auto with_nul = [](std::string s) { return s.insert(1, 1, '\0'); };
  struct Case {
    const char* what;
    ProcessOptions options;
  };
  std::vector<Case> cases(4);
  cases[0].what = "argument";
  cases[0].options.argv = {"touch", with_nul(marker)};
  cases[1].what = "program";
  cases[1].options.argv = {with_nul("touch"), marker};
  cases[2].what = "variable";
  cases[2].options.argv = {"touch", marker};
  cases[2].options.extra_env = {{"KW_NUL", with_nul("ab")}};
  cases[3].what = "folder";
  cases[3].options.argv = {"touch", marker};
  cases[3].options.working_dir = with_nul(dir.path().string());
  ChildReaper reaper;
  for (const auto& c : cases) {
    // Both ways of starting are tried, since each has to pass on the refusal and report it in its
    // own result type.
    const ProcessResult r = runProcess(c.options);
    EXPECT_FALSE(r.started()) << c.what;
    EXPECT_NE(r.error.find("NUL"), std::string::npos) << c.what << ": " << r.error;
    const DetachedStart detached = startDetached(c.options, reaper);
    EXPECT_NE(detached.error.find("NUL"), std::string::npos) << c.what;
    EXPECT_EQ(detached.pid, 0) << c.what << ": a child was started";
  }
  // The variable and folder cases would create this file if started. A cut argument would read "/"
  // and a cut program "t", so for those two the error and pid checks carry the proof.
  EXPECT_FALSE(fs::exists(marker)) << "a child ran";
}

TEST(ProcessRunnerTest, EnvironmentAndWorkingFolder) {
  TempDir dir;
  ::setenv("KW_PROC_INHERITED", "from parent", 1);
  ::setenv("KW_PROC_REPLACED", "old", 1);
  ProcessOptions options;
  // The count from grep shows that a replaced variable appears once in the child's environment,
  // not as an old and a new entry side by side.
  options.argv = {"sh", "-c",
                  "printf '%s|%s|%s|' \"$KW_PROC_INHERITED\" \"$KW_PROC_REPLACED\" \"$KW_PROC_NEW\"; "
                  "env | grep -c '^KW_PROC_REPLACED='; pwd"};
  // The second value holds "=" itself: only the first one in an entry separates name from value.
  options.extra_env = {{"KW_PROC_REPLACED", "new"}, {"KW_PROC_NEW", "값 = with spaces"}};
  options.working_dir = dir.path();
  const ProcessResult r = runProcess(options);
  ::unsetenv("KW_PROC_INHERITED");
  ::unsetenv("KW_PROC_REPLACED");
  // Asserted after the variables are unset, because a failing ASSERT returns at once and would
  // leave them to later tests.
  ASSERT_TRUE(r.success()) << r.error << r.err;
  EXPECT_EQ(r.out, "from parent|new|값 = with spaces|1\n" + dir.path().string() + "\n");
}

TEST(ProcessRunnerTest, ChildGetsNoStrayDescriptors) {
  const int stray = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(stray, 0);
  // $$ is the pid of the shell the runner started, so the list shows the descriptors that child
  // holds.
  const ProcessResult r = shell("ls /proc/$$/fd");
  ::close(stray);
  ASSERT_TRUE(r.success()) << r.error;
  std::istringstream lines(r.out);
  std::string fd;
  while (std::getline(lines, fd)) EXPECT_NE(fd, std::to_string(stray)) << r.out;
}

TEST(ProcessRunnerTest, DetachedChildRunsAndIsReaped) {
  TempDir dir;
  ProcessOptions options;
  options.argv = {"sh", "-c", "echo $$ > started.txt"};
  options.working_dir = dir.path();
  ChildReaper reaper;
  const DetachedStart started = startDetached(options, reaper);
  ASSERT_EQ(started.error, "");
  ASSERT_GT(started.pid, 0);
  const fs::path marker = dir.path() / "started.txt";
  // The whole content is awaited, not just the file: the redirection creates it empty before echo
  // writes. The pid matches because exec keeps it.
  ASSERT_TRUE(eventually([&] { return readFile(marker) == std::to_string(started.pid) + "\n"; }))
      << readFile(marker);
  // The reaper asks every 50 milliseconds, so the pid disappears shortly after the exit.
  // processEnded would not do, as it accepts a zombie.
  EXPECT_TRUE(eventually([&] { return processGone(started.pid); })) << "the child was left as a zombie";

  ProcessOptions missing;
  missing.argv = {"kestrowan-no-such-program"};
  const DetachedStart failed = startDetached(missing, reaper);
  EXPECT_EQ(failed.pid, 0);
  EXPECT_EQ(failed.error, "exec: \"kestrowan-no-such-program\": executable file not found in $PATH");
}

// A channel child killed ahead of its reaping is gone with all it started: its channel reads
// the end at once (a grandchild that lived on would hold it open), and the reaping that follows
// tells a kill.
TEST(ProcessRunnerTest, AChannelChildKilledAheadOfItsEndTakesItsGroupAlong) {
  ProcessOptions options;
  // "ready" is printed after the sleep has been started, so once it is read the group holds both
  // processes. `wait` keeps the shell itself alive until the kill.
  options.argv = {"sh", "-c", "sleep 600 & echo ready; wait"};
  std::string error;
  const std::unique_ptr<ChannelChild> child = ChannelChild::start(options, error);
  ASSERT_NE(child, nullptr) << error;
  char line[6] = {};
  // The six bytes fill the buffer and leave no terminator, hence the explicit length in the
  // comparison below.
  ASSERT_EQ(::read(child->channel(), line, sizeof line), 6);
  ASSERT_EQ(std::string(line, 6), "ready\n");

  child->kill();
  char more = 0;
  EXPECT_EQ(::read(child->channel(), &more, 1), 0);  // blocks for the ten minutes if the sleep lived on
  // The reference points into the child object, so it is valid only while `child` lives.
  const ProcessResult& end = child->end(true);
  EXPECT_TRUE(end.timed_out);
  EXPECT_EQ(end.exit_code, -1);
}

// The reaper's owner going away does not wait for a child that runs on; the child is left running
// (the system reaps it once this process ends).
TEST(ProcessRunnerTest, AReaperGoesAwayWithoutWaitingForItsChild) {
  ProcessOptions options;
  options.argv = {"sleep", "600"};
  // Declared outside the block because the pid is still needed after the reaper is gone.
  DetachedStart started;
  {
    ChildReaper reaper;
    started = startDetached(options, reaper);
    ASSERT_EQ(started.error, "");
  }  // hangs for the ten minutes when the reaper's wait cannot be cut short
  EXPECT_FALSE(processGone(started.pid));
  ::kill(started.pid, SIGKILL);
  int status = 0;
  // With the reaper gone, reaping falls to the test. Getting the pid back also proves that nobody
  // had reaped the child before.
  EXPECT_EQ(::waitpid(started.pid, &status, 0), started.pid);
}

}  // namespace
}  // namespace kestrowan::base

namespace kestrowan::base {
namespace {

TEST(OnPath, FindsOnlyExecutableFiles) {
  EXPECT_TRUE(onPath("sh"));
  EXPECT_TRUE(onPath("/bin/sh"));
  EXPECT_FALSE(onPath("kestrowan-no-such-program"));
  // This is the test library's TempDir function, not the class above; its result ends with a
  // separator.
  const std::string plain = ::testing::TempDir() + "kestrowan_onpath_plain";
  { std::ofstream(plain) << "x"; }
  ::chmod(plain.c_str(), 0644);
  // A path with a slash is checked directly, and mode 0644 has no execute bit for anyone.
  EXPECT_FALSE(onPath(plain));
  std::remove(plain.c_str());
  // A folder normally has its execute bits set, so it is the regular-file check that turns it
  // down.
  EXPECT_FALSE(onPath("/tmp"));
  EXPECT_FALSE(onPath(""));
}

TEST(FindOnPath, TheFullPathOfANameWithoutASlash) {
  const std::string sh = findOnPath("sh");
  EXPECT_EQ(sh.front(), '/');
  EXPECT_EQ(sh.substr(sh.size() - 3), "/sh");
  // Names with a slash give an empty result even when the file can be run: "/bin/sh" passes onPath
  // but is no name to search for.
  for (const char* name : {"", "/bin/sh", "bin/sh", "kestrowan-no-such-program"}) EXPECT_EQ(findOnPath(name), "") << name;
}

}  // namespace
}  // namespace kestrowan::base
