/*
 * Caps this process's own data segment and turns running out of it into a distinct exit status.
 * limitOwnData() measures the process, sets the limit, stores the room and the starting peak in
 * two atomics, then installs a new-handler and crash handlers. A crash handler compares the
 * current peak with those atomics to tell exhaustion from an ordinary fault.
 */
#include "base/child_limits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "base/child_end.h"

namespace kestrowan::base {
namespace {

// Read by the signal handler: plain values set before the handlers are installed.
std::atomic<uint64_t> g_room{0};
// The peak resident size when the limit was set; growth is counted from here.
std::atomic<uint64_t> g_floor_rss{0};

// "Name:   1234 kB" of /proc/self/status in bytes, 0 when missing; only calls that are safe in a
// signal handler.
uint64_t statusBytes(const char* name) {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[4096];
  size_t filled = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - 1 - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
    if (filled == sizeof buffer - 1) break;
  }
  ::close(fd);
  // The reads stop one byte short of the buffer, which leaves room for this terminator.
  buffer[filled] = '\0';
  const size_t name_size = std::strlen(name);
  for (const char* line = buffer; *line;) {
    if (std::strncmp(line, name, name_size) == 0 && line[name_size] == ':') {
      uint64_t kb = 0;
      for (const char* c = line + name_size + 1; *c && *c != '\n'; ++c)
        if (*c >= '0' && *c <= '9') kb = kb * 10 + static_cast<uint64_t>(*c - '0');
      return kb * 1024;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return 0;
}

// With a room of 100 MiB and a floor of 40 MiB this turns true at a peak of 130 MiB. A room of 0
// means no limit was set.
bool peakNearLimit() {
  const uint64_t room = g_room.load();
  if (!room) return false;
  const uint64_t peak = statusBytes("VmHWM"), floor = g_floor_rss.load();
  // The first comparison keeps the unsigned subtraction from wrapping.
  return peak > floor && peak - floor >= room / 10 * 9;
}

// _exit skips exit handlers and stream flushing, so it may be called from a signal handler.
[[noreturn]] void endTooLarge() { ::_exit(kChildTooLargeStatus); }

void onCrash(int signal) {
  if (peakNearLimit()) endTooLarge();
  // Any other fault ends the child as it would have without us.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

bool limitOwnData(uint64_t room, std::string& error) {
  const uint64_t data = statusBytes("VmData");
  if (!data) {
    error = "cannot read the data segment's size";
    return false;
  }
  rlimit current {};
  ::getrlimit(RLIMIT_DATA, &current);
  rlim_t limit = static_cast<rlim_t>(data + room);
  if (current.rlim_max != RLIM_INFINITY) limit = std::min(limit, current.rlim_max);
  const rlimit wanted{limit, limit};
  if (::setrlimit(RLIMIT_DATA, &wanted) != 0) {
    error = std::string("setrlimit: ") + std::strerror(errno);
    return false;
  }
  g_floor_rss = statusBytes("VmHWM");
  // The room really granted: with 50 MiB in use, 100 asked and a hard limit of 120, it is 70.
  g_room = limit > data ? limit - data : 0;
  std::set_new_handler([] { endTooLarge(); });
  // The handler must run where the stack may be what ran out.
  static std::vector<char> alternate(64 * 1024);
  stack_t stack {};
  stack.ss_sp = alternate.data();
  stack.ss_size = alternate.size();
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onCrash;
  // SA_RESETHAND restores the default action on entry, so a second fault inside the handler ends
  // the process instead of looping.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGTRAP, SIGILL}) ::sigaction(signal, &action, nullptr);
  return true;
}

bool nearOwnDataLimit() { return peakNearLimit(); }

}  // namespace kestrowan::base
