#include "base/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kestrowan::base {

void lowerThisThreadPriority() {
  // On Linux a thread id names the thread alone here.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

}  // namespace kestrowan::base
