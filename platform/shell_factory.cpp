#include "platform/shell_factory.h"

#include "platform/headless_shell.h"

namespace kestrowan::platform {

std::unique_ptr<Shell> makeShell() { return makeHeadlessShell(); }

}  // namespace kestrowan::platform
