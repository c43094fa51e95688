#include "platform/quit_waiter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kestrowan::platform {
namespace {

constexpr std::array<int, 2> kQuitSignals = {SIGINT, SIGTERM};

// A signal handler has no object to reach: the one descriptor it writes to is the process's.
std::atomic<int> signal_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void post(int fd) {
  const uint64_t one = 1;
  // Adding one to an eventfd of our own fails only when a signal interrupts it.
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void onQuitSignal(int) {
  const int saved_errno = errno;
  if (const int fd = signal_fd.load(); fd >= 0) post(fd);
  errno = saved_errno;
}

}  // namespace

QuitWaiter::QuitWaiter() : fd_(::eventfd(0, EFD_CLOEXEC)) {
  if (!fd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void QuitWaiter::request() const { post(fd_.get()); }

void QuitWaiter::wait() const {
  uint64_t count = 0;
  while (::read(fd_.get(), &count, sizeof count) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "quit wait");
  }
}

QuitOnSignals::QuitOnSignals(const QuitWaiter& waiter) : previous_fd_(signal_fd.exchange(waiter.fd_.get())) {
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Other threads' calls go on rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kQuitSignals.size(); ++i) ::sigaction(kQuitSignals[i], &action, &previous_[i]);
}

QuitOnSignals::~QuitOnSignals() {
  for (size_t i = 0; i < kQuitSignals.size(); ++i) ::sigaction(kQuitSignals[i], &previous_[i], nullptr);
  signal_fd.store(previous_fd_);
}

}  // namespace kestrowan::platform
