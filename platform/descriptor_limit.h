#pragma once
// The process's limit of open descriptors: every connection of the bridge takes one, so the
// soft limit is raised to the hard one at start.
#include <sys/resource.h>

namespace kestrowan::platform {

// Raises the soft limit to the hard limit; returns the soft limit in force afterwards.
rlim_t raiseDescriptorLimit();

}  // namespace kestrowan::platform
