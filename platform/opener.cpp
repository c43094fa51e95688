#include "platform/opener.h"

#include "base/process_runner.h"

namespace kestrowan::platform {

std::optional<std::string> XdgOpener::open(const std::string& target) {
  // A leading dash would be read as one of xdg-open's own options.
  if (target.empty() || target.front() == '-') return "invalid target: " + target;
  base::ProcessOptions options;
  options.argv = {"xdg-open", target};
  const base::DetachedStart started = base::startDetached(options, reaper_);
  if (!started.error.empty()) return started.error;
  return std::nullopt;
}

}  // namespace kestrowan::platform
