#include "base/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "base/unique_fd.h"

extern char** environ;

namespace kestrowan::base {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// After the child has exited, output still held open by a process it left behind is read
// for this long at most, so a background grandchild cannot hang the caller.
constexpr auto kDrainAfterExit = std::chrono::seconds(2);
// After a kill, what is already in the pipes is collected for this long at most.
constexpr auto kDrainAfterKill = std::chrono::milliseconds(500);
// Polling slice used only when the kernel offers no process descriptor.
constexpr int kExitPollMs = 20;

using Fd = UniqueFd;

struct Pipe {
  Fd read;
  Fd write;
};

bool makePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = Fd(fds[0]);
  p.write = Fd(fds[1]);
  return true;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

std::string lowerStrerror(int err) {
  std::string text = std::strerror(err);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves argv[0] the way a shell would, but only through absolute PATH entries: a program
// is never picked up from the current folder by accident.
std::string lookPath(const std::string& name, std::string& error) {
  if (name.find('/') != std::string::npos) return name;
  const char* path_env = std::getenv("PATH");
  const std::string path = path_env ? path_env : "";
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  error = "exec: \"" + name + "\": executable file not found in $PATH";
  return {};
}

std::vector<std::string> buildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  std::map<std::string, size_t> index;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    index[key] = env.size();
    env.push_back(entry);
  }
  for (const auto& [key, value] : extra) {
    const std::string entry = key + "=" + value;
    if (auto it = index.find(key); it != index.end()) {
      env[it->second] = entry;
    } else {
      index[key] = env.size();
      env.push_back(entry);
    }
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The child's standard streams: either pipe ends to hand over, or the null device.
struct ChildStdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Names the first argument, variable or folder that holds a NUL byte.
std::optional<std::string> firstWithNul(const ProcessOptions& options) {
  const auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  for (size_t i = 0; i < options.argv.size(); ++i) {
    if (has_nul(options.argv[i])) return "argument " + std::to_string(i);
  }
  for (const auto& [name, value] : options.extra_env) {
    if (has_nul(name) || has_nul(value)) return "environment variable";
  }
  if (options.working_dir && has_nul(options.working_dir->native())) return "working folder";
  return std::nullopt;
}

// Starts the program; returns the pid or sets `error`.
constexpr const char* kPrlimitProgram = "/usr/bin/prlimit";

// The CPU limit as soft:hard: the soft one sends SIGXCPU, the hard one a second later SIGKILL for a
// child that ignores it.
rlimit cpuRlimit(std::chrono::seconds cpu) {
  const auto soft = static_cast<rlim_t>(cpu.count());
  return rlimit{soft, soft + 1};
}

std::string cpuLimitText(std::chrono::seconds cpu) {
  const rlimit limit = cpuRlimit(cpu);
  return std::to_string(limit.rlim_cur) + ":" + std::to_string(limit.rlim_max);
}

// The spawn returns once the program is running, before it could have allocated much. The
// data limit counts what is written, not the address space that runtimes merely reserve.
void limitChild(pid_t pid, const ProcessOptions& options) {
  if (options.memory_limit_bytes) {
    const rlimit limit{options.memory_limit_bytes, options.memory_limit_bytes};
    ::prlimit(pid, RLIMIT_DATA, &limit, nullptr);
  }
  if (options.cpu_limit.count() > 0) {
    const rlimit limit = cpuRlimit(options.cpu_limit);
    ::prlimit(pid, RLIMIT_CPU, &limit, nullptr);
  }
}

pid_t spawn(const ProcessOptions& options, const ChildStdio& stdio, bool new_session, std::string& error) {
  if (options.argv.empty()) {
    error = "exec: no command";
    return -1;
  }
  // The C strings handed to exec would end at a NUL: the child would run with a shortened
  // argument, not the one the caller checked.
  if (const auto cut = firstWithNul(options)) {
    error = "exec: " + *cut + " contains a NUL byte";
    return -1;
  }
  const std::string program = lookPath(options.argv[0], error);
  if (program.empty()) return -1;
  if (options.working_dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*options.working_dir, ec)) {
      error = "chdir " + options.working_dir->string() + ": no such file or directory";
      return -1;
    }
  }

  SpawnActions actions;
  const auto attach = [&](int fd, int target, int open_flags) {
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(actions.get(), fd, target);
    } else {
      posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", open_flags, 0);
    }
  };
  attach(stdio.in, STDIN_FILENO, O_RDONLY);
  attach(stdio.out, STDOUT_FILENO, O_WRONLY);
  attach(stdio.err, STDERR_FILENO, O_WRONLY);
  // Descriptors opened elsewhere in the program without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir->c_str());

  SpawnAttributes attr;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // Its own process group, so a time-out can kill everything it started.
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(attr.get(), 0);
  }
  posix_spawnattr_setflags(attr.get(), flags);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(attr.get(), &no_signals);
  // Signals this program ignores (a broken pipe, for one) are not ignored in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(attr.get(), &defaults);

  std::vector<std::string> args = options.argv;
  std::string exec_path = program;
  // A limit set on the child after the spawn misses what it starts first (a script's interpreter
  // forks at once); prlimit(1) takes the limit on itself and then execs the program, so the
  // program and everything it starts hold it from their first instruction.
  if ((options.memory_limit_bytes || options.cpu_limit.count() > 0) && ::access(kPrlimitProgram, X_OK) == 0) {
    std::vector<std::string> wrapper{kPrlimitProgram};
    if (options.memory_limit_bytes) {
      const std::string limit = std::to_string(options.memory_limit_bytes);
      wrapper.push_back("--data=" + limit + ":" + limit);
    }
    if (options.cpu_limit.count() > 0) wrapper.push_back("--cpu=" + cpuLimitText(options.cpu_limit));
    wrapper.insert(wrapper.end(), {"--", program});
    args.erase(args.begin());
    args.insert(args.begin(), wrapper.begin(), wrapper.end());
    exec_path = kPrlimitProgram;
  }
  std::vector<std::string> env = buildEnvironment(options.extra_env);
  std::vector<char*> argv_ptrs = pointers(args);
  std::vector<char*> env_ptrs = pointers(env);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exec_path.c_str(), actions.get(), attr.get(), argv_ptrs.data(), env_ptrs.data());
  if (rc != 0) {
    error = "fork/exec " + program + ": " + lowerStrerror(rc);
    return -1;
  }
  return pid;
}

// A descriptor that becomes readable when the child exits, or -1 on kernels without one.
// Called through syscall(): this C library's header declares the wrapper without C linkage.
int openProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool reapNoHang(pid_t pid, int& status, rusage& usage) {
  for (;;) {
    const pid_t r = ::wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

void reapBlocking(pid_t pid, int& status, rusage& usage) {
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
}

// Keeps a broken pipe on the child's standard input from raising SIGPIPE for this thread:
// the signal is blocked while we write and any instance our writes raised is consumed.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~BrokenPipeGuard() {
    if (raised_ && !was_pending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;
  void noteRaised() { raised_ = true; }

 private:
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
  bool raised_ = false;
};

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60 * 60 * 1000));
}

void noteEnd(ProcessResult& result, int status, const rusage& usage) {
  result.term_signal = !result.timed_out && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.peak_rss_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  result.cpu_time = micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace

ProcessResult runProcess(const ProcessOptions& options) {
  ProcessResult result;
  Pipe in_pipe, out_pipe, err_pipe;
  const bool feed_stdin = !options.stdin_data.empty();
  if ((feed_stdin && !makePipe(in_pipe)) || !makePipe(out_pipe) || (!options.combine_output && !makePipe(err_pipe))) {
    result.error = "pipe: " + lowerStrerror(errno);
    return result;
  }
  ChildStdio stdio;
  stdio.in = feed_stdin ? in_pipe.read.get() : -1;
  stdio.out = out_pipe.write.get();
  stdio.err = options.combine_output ? out_pipe.write.get() : err_pipe.write.get();

  const pid_t pid = spawn(options, stdio, false, result.error);
  if (pid < 0) return result;
  limitChild(pid, options);
  // Only the child keeps the ends it uses; our copies would hide end-of-file.
  in_pipe.read.reset();
  out_pipe.write.reset();
  err_pipe.write.reset();
  if (in_pipe.write.valid()) ::fcntl(in_pipe.write.get(), F_SETFL, O_NONBLOCK);

  Fd exit_fd(openProcessFd(pid));
  const bool has_deadline = options.timeout.count() > 0;
  const auto deadline = Clock::now() + options.timeout;
  std::optional<Clock::time_point> drain_until;
  bool exited = false;
  int status = 0;
  rusage usage {};
  size_t written = 0;
  BrokenPipeGuard pipe_guard;
  char buffer[kReadChunk];

  for (;;) {
    if (!exited && !exit_fd.valid()) exited = reapNoHang(pid, status, usage);
    if (exited && !drain_until) drain_until = Clock::now() + kDrainAfterExit;
    const bool outputs_open = out_pipe.read.valid() || err_pipe.read.valid();
    if (exited && !outputs_open) break;

    int wait_ms = -1;
    if (has_deadline && !result.timed_out && !exited) wait_ms = msUntil(deadline);
    if (drain_until) wait_ms = wait_ms < 0 ? msUntil(*drain_until) : std::min(wait_ms, msUntil(*drain_until));
    if (!exited && !exit_fd.valid()) wait_ms = wait_ms < 0 ? kExitPollMs : std::min(wait_ms, kExitPollMs);

    pollfd fds[4];
    nfds_t n = 0;
    int in_slot = -1, out_slot = -1, err_slot = -1, exit_slot = -1;
    if (in_pipe.write.valid()) {
      in_slot = static_cast<int>(n);
      fds[n++] = pollfd{in_pipe.write.get(), POLLOUT, 0};
    }
    if (out_pipe.read.valid()) {
      out_slot = static_cast<int>(n);
      fds[n++] = pollfd{out_pipe.read.get(), POLLIN, 0};
    }
    if (err_pipe.read.valid()) {
      err_slot = static_cast<int>(n);
      fds[n++] = pollfd{err_pipe.read.get(), POLLIN, 0};
    }
    if (!exited && exit_fd.valid()) {
      exit_slot = static_cast<int>(n);
      fds[n++] = pollfd{exit_fd.get(), POLLIN, 0};
    }
    const int ready = ::poll(fds, n, wait_ms);
    if (ready < 0 && errno != EINTR) break;

    if (ready > 0) {
      if (in_slot >= 0 && fds[in_slot].revents) {
        const ssize_t w = ::write(in_pipe.write.get(), options.stdin_data.data() + written,
                                  options.stdin_data.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno == EPIPE) pipe_guard.noteRaised();
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.stdin_data.size()) {
          in_pipe.write.reset();
        }
      }
      const auto drain = [&](int slot, Fd& fd, std::string& sink) {
        if (slot < 0 || !fds[slot].revents) return;
        const ssize_t r = ::read(fd.get(), buffer, sizeof buffer);
        if (r > 0) {
          sink.append(buffer, static_cast<size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          fd.reset();
        }
      };
      drain(out_slot, out_pipe.read, result.out);
      drain(err_slot, err_pipe.read, result.err);
      if (exit_slot >= 0 && fds[exit_slot].revents) exited = reapNoHang(pid, status, usage);
    }

    const auto now = Clock::now();
    if (has_deadline && !result.timed_out && !exited && now >= deadline) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      in_pipe.write.reset();
      const auto kill_drain = now + kDrainAfterKill;
      drain_until = drain_until ? std::min(*drain_until, kill_drain) : kill_drain;
    }
    if (drain_until && now >= *drain_until) break;
  }

  if (!exited) {
    if (result.timed_out) ::kill(-pid, SIGKILL);
    reapBlocking(pid, status, usage);
  }
  result.exit_code = result.timed_out ? -1 : exitCodeOf(status);
  noteEnd(result, status, usage);
  return result;
}

std::unique_ptr<ChannelChild> ChannelChild::start(const ProcessOptions& options, std::string& error) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = "socketpair: " + lowerStrerror(errno);
    return nullptr;
  }
  Fd ours(pair[0]), theirs(pair[1]);
  ChildStdio stdio;
  stdio.in = theirs.get();
  stdio.out = theirs.get();
  stdio.err = STDERR_FILENO;
  const pid_t pid = spawn(options, stdio, false, error);
  if (pid < 0) return nullptr;
  limitChild(pid, options);
  return std::make_unique<ChannelChild>(PrivateTag{}, pid, ours.release());
}

ChannelChild::~ChannelChild() { end(true); }

void ChannelChild::kill() {
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

const ProcessResult& ChannelChild::end(bool kill) {
  if (pid_ <= 0) return result_;
  // Our end closed, a child that is still reading sees the end of its input and leaves.
  ::close(channel_);
  channel_ = -1;
  int status = 0;
  rusage usage {};
  bool exited = false;
  if (!kill) {
    exited = reapNoHang(pid_, status, usage);
    if (!exited) {
      Fd exit_fd(openProcessFd(pid_));
      const auto until = Clock::now() + kDrainAfterExit;
      while (!exited && Clock::now() < until) {
        if (exit_fd.valid()) {
          pollfd fd{exit_fd.get(), POLLIN, 0};
          ::poll(&fd, 1, msUntil(until));
        } else {
          ::poll(nullptr, 0, kExitPollMs);
        }
        exited = reapNoHang(pid_, status, usage);
      }
    }
  }
  // Killed, the child could not have chosen its status: only its usage is kept.
  const bool killed = !exited;
  if (killed) {
    ::kill(-pid_, SIGKILL);
    reapBlocking(pid_, status, usage);
  }
  ::kill(-pid_, SIGKILL);  // whatever it left behind in its group
  result_.timed_out = killed;
  result_.exit_code = killed ? -1 : exitCodeOf(status);
  noteEnd(result_, status, usage);
  pid_ = -1;
  return result_;
}

void ChildReaper::reap(int pid) {
  // Asked in turns, not waited for: a wait could not be cut short when the owner goes.
  threads_.start([pid](std::stop_token stop) {
    constexpr auto kTurn = std::chrono::milliseconds(50);
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return;
      if (r == 0 && !sleepUnlessStopped(stop, kTurn)) return;
    }
  });
}

DetachedStart startDetached(const ProcessOptions& options, ChildReaper& reaper) {
  DetachedStart started;
  ChildStdio stdio;  // all three on the null device
  const pid_t pid = spawn(options, stdio, true, started.error);
  if (pid < 0) return started;
  started.pid = pid;
  reaper.reap(pid);
  return started;
}

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  std::string error;
  return lookPath(name, error);
}

bool onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return isExecutableFile(program);
  return !findOnPath(program).empty();
}

}  // namespace kestrowan::base
