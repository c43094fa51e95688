/*
 * Checks how a child's end is sorted into done, failed, too large or timed out. The first test
 * feeds childEnd() hand-made results, a row for each rule and its near misses; the second runs
 * real shells through runProcess(), so the fields those rules read are known to be filled by the
 * runner too.
 */
#include "base/child_end.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace kestrowan::base {
namespace {

// Builds a result by hand; the signal rows pass -1 as the exit code, so only the signal, peak and
// CPU time can decide them.
ProcessResult ended(int exit_code, int signal = 0, uint64_t peak = 0, std::chrono::seconds cpu = {}) {
  ProcessResult r;
  r.exit_code = exit_code;
  r.term_signal = signal;
  r.peak_rss_bytes = peak;
  r.cpu_time = cpu;
  return r;
}

TEST(ChildEnd, EveryStopAtALimitIsTooLargeAndNothingElseIs) {
  // 1,048,576,000 bytes, which still fits the 32-bit unsigned shift. The crash threshold is then
  // 943,718,400, and the 90% row sits exactly on it.
  constexpr uint64_t kLimit = 1000u << 20;
  const ChildLimits limits{kLimit, std::chrono::seconds(10), false};
  ProcessResult not_started;
  not_started.error = "exec: no command";
  ProcessResult timed_out = ended(-1, 0, kLimit);
  timed_out.timed_out = true;
  struct Case {
    const char* label;
    ProcessResult result;
    ChildLimits limits;
    ChildEnd want;
  } cases[] = {
      {"done", ended(0), limits, ChildEnd::kDone},
      {"a failure status", ended(1), limits, ChildEnd::kFailed},
      {"the too-large status", ended(kChildTooLargeStatus), limits, ChildEnd::kTooLarge},
      {"the CPU limit's signal", ended(-1, SIGXCPU), limits, ChildEnd::kTooLarge},
      {"killed at the hard CPU limit", ended(-1, SIGKILL, 0, std::chrono::seconds(11)), limits, ChildEnd::kTooLarge},
      {"killed early by someone", ended(-1, SIGKILL, 0, std::chrono::seconds(2)), limits, ChildEnd::kFailed},
      {"a crash at 90% of the data limit", ended(-1, SIGSEGV, kLimit / 10 * 9), limits, ChildEnd::kTooLarge},
      {"a crash far below it", ended(-1, SIGSEGV, kLimit / 2), limits, ChildEnd::kFailed},
      {"a crash with no known limit", ended(-1, SIGABRT, kLimit), ChildLimits{}, ChildEnd::kFailed},
      {"a launcher's 139 near the limit", ended(139, 0, kLimit), ChildLimits{kLimit, {}, true}, ChildEnd::kTooLarge},
      {"a plain program's 139", ended(139, 0, kLimit), limits, ChildEnd::kFailed},
      {"the wall deadline", timed_out, limits, ChildEnd::kTimedOut},
      {"not started", not_started, limits, ChildEnd::kFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(childEnd(c.result, c.limits), c.want) << c.label;
}

// The runner reports how a real child ended: its signal, its peak and its CPU time.
TEST(ChildEnd, TheRunnerReportsTheSignalPeakAndCpuOfARealChild) {
  ProcessOptions spin;
  spin.argv = {"/bin/sh", "-c", "while :; do :; done"};
  spin.cpu_limit = std::chrono::seconds(1);
  const ProcessResult spun = runProcess(spin);
  EXPECT_EQ(spun.term_signal, SIGXCPU);
  // The limit is one second; the check asks for 900 ms to leave slack in how CPU time is measured.
  EXPECT_GE(spun.cpu_time, std::chrono::milliseconds(900));
  // With data_bytes at 0 the peak plays no part, so SIGXCPU alone gives the answer.
  EXPECT_EQ(childEnd(spun, {0, spin.cpu_limit, false}), ChildEnd::kTooLarge);

  ProcessOptions segv;
  // $$ is the shell's own process id, so the child itself dies of the signal and no launcher
  // status is involved.
  segv.argv = {"/bin/sh", "-c", "kill -SEGV $$"};
  const ProcessResult crashed = runProcess(segv);
  EXPECT_EQ(crashed.term_signal, SIGSEGV);
  EXPECT_GT(crashed.peak_rss_bytes, 0u);
  EXPECT_EQ(childEnd(crashed, {}), ChildEnd::kFailed);
}

}  // namespace
}  // namespace kestrowan::base
