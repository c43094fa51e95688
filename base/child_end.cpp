#include "base/child_end.h"

#include <signal.h>

namespace kestrowan::base {

ChildEnd childEnd(const ProcessResult& result, const ChildLimits& limits) {
  if (!result.started()) return ChildEnd::kFailed;
  if (result.timed_out) return ChildEnd::kTimedOut;
  if (result.exit_code == kChildTooLargeStatus) return ChildEnd::kTooLarge;
  int signal = result.term_signal;
  if (!signal && limits.launcher && result.exit_code > 128 && result.exit_code < 128 + 65) signal = result.exit_code - 128;
  if (signal == SIGXCPU) return ChildEnd::kTooLarge;
  if (signal == SIGKILL && limits.cpu.count() > 0 && result.cpu_time >= limits.cpu) return ChildEnd::kTooLarge;
  // A failed allocation in C code is a crash or an abort; only its peak tells it from a fault.
  if (signal && limits.data_bytes && result.peak_rss_bytes >= limits.data_bytes / 10 * 9) return ChildEnd::kTooLarge;
  return result.exit_code == 0 && !signal ? ChildEnd::kDone : ChildEnd::kFailed;
}

}  // namespace kestrowan::base
