#pragma once
// The headless shell's wait for its end: a quit asked for by the program (from any thread, before
// or during the wait) or SIGINT/SIGTERM to the process, whichever thread the kernel hands it to.
#include <signal.h>

#include <array>

#include "base/unique_fd.h"

namespace kestrowan::platform {

class QuitWaiter {
 public:
  QuitWaiter();  // throws std::system_error when the kernel gives no descriptor
  QuitWaiter(const QuitWaiter&) = delete;
  QuitWaiter& operator=(const QuitWaiter&) = delete;

  // Kept until a wait takes it, so a request made before the wait is not lost.
  void request() const;
  // Returns once a request or a signal has come.
  void wait() const;

 private:
  friend class QuitOnSignals;
  base::UniqueFd fd_;
};

// While it lives, SIGINT and SIGTERM are requests to the waiter (which must outlive it) instead
// of the end of the process; the actions before it come back when it goes.
class QuitOnSignals {
 public:
  explicit QuitOnSignals(const QuitWaiter& waiter);
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  int previous_fd_;
  std::array<struct sigaction, 2> previous_{};
};

}  // namespace kestrowan::platform
