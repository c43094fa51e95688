#pragma once
// Background work that must not slow what the teacher is waiting for.

namespace kestrowan::base {

// Lowers the calling thread's scheduling priority (for this thread alone); failures are ignored,
// the work then runs at the usual priority.
void lowerThisThreadPriority();

}  // namespace kestrowan::base
