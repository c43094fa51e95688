#pragma once
// Listeners in a child process, of another user of this computer or of ours: what the tests of
// a peer on this machine connect to. Taking another uid needs root (CI runs as root).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/unique_fd.h"
#include "tests/fakes/loopback_listener.h"

namespace kestrowan::fakes {

// "nobody": neither this user nor a system account.
inline constexpr unsigned kOtherUid = 65534;

// A child process that takes `uid` (keeps ours when none) and runs `serve`, which sets up its
// listeners, writes their port (an int) to `report` and after it whatever else it reports. The
// child ends when `serve` returns; killed and reaped when this goes away.
class ListenerProcess {
 public:
  ListenerProcess(std::optional<unsigned> uid, const std::function<void(int report)>& serve);
  ~ListenerProcess();
  ListenerProcess(const ListenerProcess&) = delete;
  ListenerProcess& operator=(const ListenerProcess&) = delete;

  // 0 when the child did not listen.
  int port() const { return port_; }
  // What the child reports after its port.
  int reports() const { return reports_.get(); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  base::UniqueFd reports_;
};

// A listener of kOtherUid on `ip` that accepts every connection (so what arrives is the
// listener's, not queued before it), reads each to its end and reports how many bytes it got.
class OtherUsersListener {
 public:
  explicit OtherUsersListener(const char* ip);
  int port() const { return process_.port(); }
  // The byte count of the next connection it saw end; none when none ended within `patience`.
  std::optional<int64_t> nextConnectionBytes(std::chrono::milliseconds patience);

 private:
  ListenerProcess process_;
};

}  // namespace kestrowan::fakes
