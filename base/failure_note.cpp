#include "base/failure_note.h"

#include "base/log.h"

namespace kestrowan::base {

bool FailureNote::failed(std::string_view why) {
  if (failing_.exchange(true, std::memory_order_relaxed)) return false;
  logf("{}: {}", what_, why);
  return true;
}

}  // namespace kestrowan::base
