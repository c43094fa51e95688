/*
 * Keeps a mutex-guarded multimap from image name to process id, so one name can hold several
 * processes, and kills by name only what it holds.
 */
#include "platform/process_control.h"

#include <signal.h>

#include <cerrno>

namespace kestrowan::platform {

void ProcessControl::recordStarted(const std::string& image_name, int pid) {
  std::lock_guard lock(mu_);
  started_.emplace(image_name, pid);
}

void ProcessControl::forget(int pid) {
  std::lock_guard lock(mu_);
  for (auto it = started_.begin(); it != started_.end();) {
    it = it->second == pid ? started_.erase(it) : std::next(it);
  }
}

int ProcessControl::stopStarted(const std::string& image_name) {
  std::vector<int> pids;
  {
    std::lock_guard lock(mu_);
    auto [first, last] = started_.equal_range(image_name);
    for (auto it = first; it != last; ++it) pids.push_back(it->second);
    // Records go before the signals, so a second call finds none of them and returns 0 unless more
    // were recorded.
    started_.erase(first, last);
  }
  int signalled = 0;
  for (int pid : pids) {
    // kill with 0 or -1 would reach a whole group or every permitted process, so only positive ids
    // pass.
    if (pid > 0 && kill(pid, SIGKILL) == 0) ++signalled;
  }
  return signalled;
}

std::vector<int> ProcessControl::started(const std::string& image_name) const {
  std::lock_guard lock(mu_);
  std::vector<int> pids;
  auto [first, last] = started_.equal_range(image_name);
  for (auto it = first; it != last; ++it) pids.push_back(it->second);
  return pids;
}

}  // namespace kestrowan::platform
