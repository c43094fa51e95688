// Preloaded into the program by the start-up benchmark: notes, once per process, the moment
// the first answer of a bound call ({"result"...}) leaves the bridge, as CLOCK_MONOTONIC
// nanoseconds appended to the file named by KESTROWAN_BENCH_PROBE ("<pid> <ns>").
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

int noted;

void note() {
  const char* path = getenv("KESTROWAN_BENCH_PROBE");
  if (noted || !path) return;
  noted = 1;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[64];
  const int n = snprintf(line, sizeof line, "%d %lld\n", static_cast<int>(getpid()), static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(n));
    close(fd);
  }
}

}  // namespace

extern "C" ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) {
  using Real = ssize_t (*)(int, const struct msghdr*, int);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sendmsg"));
  for (size_t i = 0; !noted && i < msg->msg_iovlen; ++i) {
    if (msg->msg_iov[i].iov_len >= 9 && memcmp(msg->msg_iov[i].iov_base, "{\"result\"", 9) == 0) note();
  }
  return real(fd, msg, flags);
}
