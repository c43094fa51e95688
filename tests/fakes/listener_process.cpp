/*
 * Forks a child that listens and reports over one pipe: first an int port, then an int64_t for
 * each connection it has read to the end. The constructor blocks until the port or end of file
 * arrives, so later reads from the pipe find only counts, in order.
 */
#include "tests/fakes/listener_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrowan::fakes {

ListenerProcess::ListenerProcess(std::optional<unsigned> uid, const std::function<void(int report)>& serve) {
  int report[2];
  if (::pipe(report) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(report[0]);
    // The group changes first: once setuid has given up root, setgid would be refused.
    if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(2);
    serve(report[1]);
    ::_exit(0);
  }
  ::close(report[1]);
  reports_.reset(report[0]);
  // With the parent's write end closed, a child that exits without reporting gives end of file
  // here, and port_ becomes 0.
  if (pid_ < 0 || ::read(reports_.get(), &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_)) port_ = 0;
}

ListenerProcess::~ListenerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

OtherUsersListener::OtherUsersListener(const char* ip)
    : process_(kOtherUid, [ip](int report) {
        int port = 0;
        const base::UniqueFd listener = listenOn(ip, port);
        if (!listener.valid()) return;
        [[maybe_unused]] auto w = ::write(report, &port, sizeof port);
        for (;;) {
          const base::UniqueFd conn(::accept(listener.get(), nullptr, nullptr));
          if (!conn.valid()) continue;
          int64_t count = 0;
          char buf[4096];
          for (ssize_t n; (n = ::read(conn.get(), buf, sizeof buf)) > 0;) count += n;
          [[maybe_unused]] auto c = ::write(report, &count, sizeof count);
        }
      }) {}

std::optional<int64_t> OtherUsersListener::nextConnectionBytes(std::chrono::milliseconds patience) {
  pollfd p{process_.reports(), POLLIN, 0};
  int64_t count = 0;
  // A timeout makes poll return 0; a dead child makes the read come up short. Both give none.
  if (::poll(&p, 1, static_cast<int>(patience.count())) <= 0 ||
      ::read(process_.reports(), &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
    return std::nullopt;
  }
  return count;
}

}  // namespace kestrowan::fakes
