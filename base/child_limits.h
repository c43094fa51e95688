#pragma once
// The limits a child that reads an outside document sets on itself once its code is loaded and
// before it reads the document: a data segment of what it holds then plus `room`, which the
// kernel enforces whatever the document's shape, and a failed allocation ending it with
// kChildTooLargeStatus (child_end.h) so its parent can tell the reason.
#include <cstdint>
#include <string>

namespace kestrowan::base {

// Sets RLIMIT_DATA (soft = hard; never above a limit already set) and the handlers; false with
// `error` when the limit could not be set.
bool limitOwnData(uint64_t room, std::string& error);

// After a limit was set: whether this process's peak came within a tenth of it (an allocation
// that failed without a crash, such as a parser that answers "out of memory").
bool nearOwnDataLimit();

}  // namespace kestrowan::base
