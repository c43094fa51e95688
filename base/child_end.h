#pragma once
// How a child that read an outside document ended, told apart the one way for every such child
// (the document engine's and the office converter's): a stop at a limit is never a failure to
// retry or to hand to another reader, since the same document would meet the same limit again.
#include <chrono>
#include <cstdint>

#include "base/process_runner.h"

namespace kestrowan::base {

// The status a child ends with when an allocation failed at its data limit.
inline constexpr int kChildTooLargeStatus = 75;

enum class ChildEnd {
  kDone,      // exited with 0
  kFailed,    // anything else: not started, a failure status, a crash far from the limits
  kTooLarge,  // the too-large status, the CPU limit, or a crash with its peak near the data limit
  kTimedOut,  // killed at the wall deadline
};

struct ChildLimits {
  uint64_t data_bytes = 0;  // the data limit the child ran under; 0: not known here
  std::chrono::seconds cpu{0};
  // The child is a shell script that starts the real program: a signal there shows as 128 + its number.
  bool launcher = false;
};

ChildEnd childEnd(const ProcessResult& result, const ChildLimits& limits);

}  // namespace kestrowan::base
