#pragma once
// For tests: a listening socket on a loopback address at a port of the kernel's choosing.
#include "base/unique_fd.h"

namespace kestrowan::fakes {

// Listens on IPv4 `ip` and sets `port`; invalid and 0 when it cannot listen.
base::UniqueFd listenOn(const char* ip, int& port);

}  // namespace kestrowan::fakes
