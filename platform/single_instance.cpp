/*
 * Takes an flock() on a lock file and, once it holds it, serves a Unix-domain socket on a thread
 * of its own. acquire() alternates between trying the lock and knocking on the holder's socket
 * through askToShow(); listen() is the other end of that knock and replies after running on_show_.
 * The lock decides who runs and the socket only carries the request, so the socket file is
 * replaced only with the lock held. stopListening() ends the thread through wake_fd_, and the
 * destructor calls it before letting the lock go.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/log.h"
#include "platform/private_dir.h"

namespace kestrowan::platform {
namespace {

// Both texts travel and are compared without their terminating zero, hence the sizeof - 1:
// "show\n" is 5 bytes on the wire.
constexpr char kShowRequest[] = "show\n";
constexpr char kShowReply[] = "ok\n";
constexpr int kReplyTimeoutMs = 2000;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The path must fit with its terminating zero: of the 108 bytes Linux gives sun_path, 107
// characters fit and 108 are refused, as a shortened path would name another socket.
bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Resetting to -1 makes a second call do nothing, so it cannot close a number the kernel has since
// reused.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(std::string id) : SingleInstance(std::move(id), privateRuntimeDir()) {}

SingleInstance::SingleInstance(std::string id, std::filesystem::path dir)
    : SingleInstance(std::move(id), std::move(dir), {}) {}

// dir_ is declared before lock_dir_ and so is set first; the empty case copies dir_ because
// socket_dir has been moved from by then.
SingleInstance::SingleInstance(std::string id, std::filesystem::path socket_dir, std::filesystem::path lock_dir)
    : id_(std::move(id)), dir_(std::move(socket_dir)), lock_dir_(lock_dir.empty() ? dir_ : std::move(lock_dir)) {}

SingleInstance::~SingleInstance() {
  stopListening();
  closeFd(lock_fd_);  // releases the lock; the lock file stays, removing it would race a new start
}

void SingleInstance::stopListening() {
  // The write wakes poll() in listen(), which waits without a time limit. The thread is joined
  // before the descriptors close because it still uses them, so on_show_ must not call this: the
  // thread would be joining itself.
  if (listener_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    // Unlinked before closing: a launch from now on finds no socket and waits for the lock.
    ::unlink(socketPath().c_str());
    closeFd(listen_fd_);
  }
  closeFd(wake_fd_);
}

std::filesystem::path SingleInstance::socketPath() const { return dir_ / (id_ + ".sock"); }
std::filesystem::path SingleInstance::lockPath() const { return lock_dir_ / (id_ + ".lock"); }

SingleInstance::Outcome SingleInstance::acquire(std::function<void()> on_show) {
  for (const auto& dir : {lock_dir_, dir_}) {
    if (auto err = ensurePrivateDir(dir)) {
      error_ = *err;
      return Outcome::kFailed;
    }
  }
  // An flock() belongs to the open file, so without O_CLOEXEC a program started from here could
  // keep the lock after this process has ended.
  lock_fd_ = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    error_ = errnoText("open " + lockPath().string());
    return Outcome::kFailed;
  }
  // The holder may be starting (not listening yet) or quitting (listening no more, the lock
  // held until its stores are closed): ask it to show its window, or take the lock once it goes.
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      error_ = errnoText("lock " + lockPath().string());
      closeFd(lock_fd_);
      return Outcome::kFailed;
    }
    if (askToShow() == Answer::kShown) {
      closeFd(lock_fd_);
      return Outcome::kHandedOver;
    }
    // Checked after asking, so even a patience of zero makes one attempt. The wait can pass the
    // deadline: with 300 ms and a holder that accepts but stays silent, the 2 s reply timeout runs
    // out first. error_ keeps what the last askToShow() found.
    if (std::chrono::steady_clock::now() >= deadline) {
      closeFd(lock_fd_);
      return Outcome::kBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_.clear();
  // The lock alone keeps a second instance out; without the socket a later launch only cannot
  // bring this window forward.
  if (!listenForLaterLaunches(std::move(on_show))) {
    base::logf("[SingleInstance] later launches cannot reach this one: {}", error_);
  }
  return Outcome::kAcquired;
}

bool SingleInstance::listenForLaterLaunches(std::function<void()> on_show) {
  sockaddr_un addr{};
  if (!fillAddress(socketPath(), addr)) {
    error_ = "socket path too long: " + socketPath().string();
    return false;
  }
  // We hold the lock, so any socket file here is a leftover of a run that ended without cleanup.
  ::unlink(socketPath().c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (listen_fd_ < 0 || wake_fd_ < 0) {
    error_ = errnoText("socket");
    return false;
  }
  // bind() creates the socket file under the umask, so 077 shuts out group and others from the
  // start. The umask belongs to the whole process and is put back at once.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  if (bound != 0 || ::listen(listen_fd_, 8) != 0) {
    error_ = errnoText("listen on " + socketPath().string());
    closeFd(listen_fd_);
    return false;
  }
  // Set before the thread starts, as listen() reads it without a lock.
  on_show_ = std::move(on_show);
  listener_ = std::thread([this] { listen(); });
  return true;
}

SingleInstance::Answer SingleInstance::askToShow() {
  sockaddr_un addr{};
  if (!fillAddress(socketPath(), addr)) {
    error_ = "another instance is running; its socket path is too long: " + socketPath().string();
    return Answer::kNone;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = errnoText("socket");
    return Answer::kNone;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    error_ = "another instance is running but does not listen on " + socketPath().string();
    return Answer::kNone;
  }
  const timeval tv{kReplyTimeoutMs / 1000, (kReplyTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // MSG_NOSIGNAL turns a connection the holder has already closed into a failed send instead of a
  // SIGPIPE that would end this process.
  const bool sent = ::send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof kShowRequest - 1);
  char reply[8] = {};
  const ssize_t got = sent ? ::recv(fd, reply, sizeof reply - 1, 0) : -1;
  ::close(fd);
  if (got > 0 && std::string_view(reply, got) == kShowReply) return Answer::kShown;
  error_ = "another instance is running but did not answer";
  return Answer::kNone;
}

void SingleInstance::listen() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the socket, so a stop wins over a connection that arrives at the same
    // moment.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const timeval tv{kReplyTimeoutMs / 1000, (kReplyTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    char request[16] = {};
    const ssize_t got = ::recv(fd, request, sizeof request - 1, 0);
    if (got > 0 && std::string_view(request, got) == kShowRequest && peerIsThisUser(fd)) {
      base::logLine("another launch asked for the window");
      // The reply goes out after the callback returns, so the callback must finish within the
      // launch's 2 s wait for that launch to count as handed over.
      if (on_show_) on_show_();
      ::send(fd, kShowReply, sizeof kShowReply - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
  }
}

}  // namespace kestrowan::platform
