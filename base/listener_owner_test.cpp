#include "base/listener_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/unique_fd.h"
#include "tests/fakes/listener_process.h"
#include "tests/fakes/loopback_listener.h"

namespace kestrowan::base {
namespace {

using fakes::kOtherUid;
using fakes::ListenerProcess;
using fakes::listenOn;

TEST(ListenerOwner, SystemAccountsAndThisUserAreTrusted) {
  EXPECT_TRUE(trustedListenerUid(0));
  EXPECT_TRUE(trustedListenerUid(999));
  EXPECT_TRUE(trustedListenerUid(::getuid()));
  EXPECT_EQ(trustedListenerUid(kOtherUid), ::getuid() == kOtherUid);
}

TEST(ListenerOwner, UidZeroNamesRootOnlyWithAnInode) {
  struct Row {
    unsigned uid;
    unsigned inode;
    std::optional<unsigned> owner;
  };
  for (const Row& row : {Row{0, 0, std::nullopt}, Row{0, 7, 0U}, Row{20002, 0, 20002U}, Row{20002, 9, 20002U}}) {
    inet_diag_msg msg{};
    msg.idiag_uid = row.uid;
    msg.idiag_inode = row.inode;
    EXPECT_EQ(namedOwner(msg), row.owner) << "uid " << row.uid << " inode " << row.inode;
  }
}

// Running as root, a root listener that has not accepted yet looks, in the kernel's table, like a
// socket nobody owns: the request is refused within the client's short patience and the
// listener, accepting only afterwards, finds nothing sent.
TEST(ListenerOwner, AConnectionStillInTheAcceptQueueGetsNothing) {
  if (::getuid() != 0) GTEST_SKIP() << "only a root listener's queued sockets read as uid 0 (CI runs as root)";
  int port = 0;
  const UniqueFd listener = listenOn("127.0.2.4", port);
  ASSERT_NE(port, 0);
  HttpClient client;
  const HttpResponse response = client.postJson("http://127.0.2.4:" + std::to_string(port) + "/api/generate",
                                                R"({"prompt":"김하나 학생 상담 내용"})", std::chrono::seconds(5));
  EXPECT_EQ(response.status, 0);
  EXPECT_NE(response.error.find(": connect: connection refused"), std::string::npos) << response.error;

  const UniqueFd late(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(late.valid());
  std::string received;
  char buf[4096];
  pollfd p{late.get(), POLLIN, 0};
  while (::poll(&p, 1, 5000) > 0) {
    const ssize_t n = ::read(late.get(), buf, sizeof buf);
    if (n <= 0) break;
    received.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(received, "");
}

TEST(ListenerOwner, ThePeerOfAnAcceptedConnectionIsNamed) {
  int port = 0;
  const UniqueFd listener = listenOn("127.0.2.3", port);
  ASSERT_NE(port, 0);
  const auto connectTo = [&] {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.2.3", &addr.sin_addr);
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? std::move(fd) : UniqueFd();
  };
  const UniqueFd mine = connectTo();
  ASSERT_TRUE(mine.valid());
  const UniqueFd accepted(::accept(listener.get(), nullptr, nullptr));
  EXPECT_EQ(loopbackPeerUid(accepted.get()), ::getuid());
  EXPECT_EQ(loopbackPeerUid(-1), std::nullopt);

  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another uid (CI runs as root)";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(2);
    const UniqueFd theirs = connectTo();
    ::pause();
    ::_exit(0);
  }
  const UniqueFd other(::accept(listener.get(), nullptr, nullptr));
  EXPECT_EQ(loopbackPeerUid(other.get()), kOtherUid);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A listening socket of `family` on `ip`:`port` (0: any free port), dual-stack when asked.
UniqueFd listenAt(int family, const char* ip, int port, bool dual_stack = false) {
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  const int v6only = dual_stack ? 0 : 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (family == AF_INET) {
    auto& a = reinterpret_cast<sockaddr_in&>(addr);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    len = sizeof a;
  } else {
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    auto& a = reinterpret_cast<sockaddr_in6&>(addr);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, ip, &a.sin6_addr);
    len = sizeof a;
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd.get(), 16) != 0) return {};
  return fd;
}

int portOf(const UniqueFd& fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(addr).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(addr).sin6_port);
}

enum class Kind { kSteady, kAcceptAndClose, kDualStack };

// An HTTP/1.1 peer in a child process, of another uid or of ours: it answers every request it
// reads on kept-alive connections and tells the parent, through `events`, 'c' for each
// connection accepted and 'r' for each request read. Ends when the parent kills it.
class PeerProcess {
 public:
  PeerProcess(Kind kind, std::optional<unsigned> uid) : process_(uid, [kind](int report) { serve(kind, report); }) {}
  int port() const { return process_.port(); }
  // What the peer has reported so far, after a short quiet spell.
  std::string events() {
    std::string seen;
    pollfd p{process_.reports(), POLLIN, 0};
    char buf[256];
    while (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::read(process_.reports(), buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    return seen;
  }

 private:
  static void serve(Kind kind, int events) {
    // IPv4 on every address plus ::1, or one dual-stack socket for everything.
    std::vector<UniqueFd> listeners;
    if (kind == Kind::kDualStack) {
      listeners.push_back(listenAt(AF_INET6, "::", 0, true));
    } else {
      listeners.push_back(listenAt(AF_INET, "0.0.0.0", 0));
      listeners.push_back(listenAt(AF_INET6, "::1", portOf(listeners[0])));
    }
    const int port = portOf(listeners[0]);
    [[maybe_unused]] auto w = ::write(events, &port, sizeof port);
    for (;;) {
      std::vector<pollfd> polls;
      for (const auto& l : listeners) polls.push_back({l.get(), POLLIN, 0});
      if (::poll(polls.data(), polls.size(), -1) <= 0) continue;
      for (size_t i = 0; i < polls.size(); ++i) {
        if (!(polls[i].revents & POLLIN)) continue;
        const int conn = ::accept(listeners[i].get(), nullptr, nullptr);
        if (conn < 0) continue;
        // Gone from the socket table between connections, as the race exploited.
        if (kind == Kind::kAcceptAndClose) {
          const int family = i == 0 ? AF_INET : AF_INET6;
          listeners[i].reset();
          listeners[i] = listenAt(family, i == 0 ? "0.0.0.0" : "::1", port);
        }
        [[maybe_unused]] auto c = ::write(events, "c", 1);
        // Kept-alive connections are served side by side.
        std::thread([conn, events] {
          answerAll(conn, events);
          ::close(conn);
        }).detach();
      }
    }
  }

  static void answerAll(int conn, int events) {
    std::string in;
    char buf[4096];
    for (;;) {
      const auto head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t length = 0;
        if (const auto cl = in.find("Content-Length: "); cl != std::string::npos && cl < head_end) {
          length = std::stoul(in.substr(cl + 16));
        }
        if (in.size() >= head_end + 4 + length) {
          in.erase(0, head_end + 4 + length);
          [[maybe_unused]] auto r = ::write(events, "r", 1);
          const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"models\":[]}";
          [[maybe_unused]] auto s = ::write(conn, reply, sizeof reply - 1);
          continue;
        }
      }
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
  }

  ListenerProcess process_;
};

// Every form of an address of this computer on the loopback range. (Its interfaces' own
// addresses are refused by the same rule; a test sends nothing outside the loopback range.)
std::vector<std::string> hostsOfThisComputer() { return {"127.0.0.1", "127.0.0.2", "[::1]", "[::ffff:127.0.0.1]", "0.0.0.0"}; }

// Prompts and school logins alike go out through the client: to another user's listener on any
// address of this computer, steady or closing its listening socket after each accept, nothing
// arrives, and the failure reads as nobody listening. Our own listener is answered.
TEST(ListenerOwner, AListenerOfAnotherUserGetsNothingOnAnyAddressOfThisComputer) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a listener under another uid (CI runs as root)";
  const std::string prompt = R"({"model":"m","prompt":"김하나 학생(3학년 2반) 상담 내용"})";
  const std::string login = R"({"phone":"010-1234-5678","password":"school-password"})";
  HttpClient client;
  for (const Kind kind : {Kind::kSteady, Kind::kAcceptAndClose, Kind::kDualStack}) {
    PeerProcess theirs(kind, kOtherUid);
    ASSERT_NE(theirs.port(), 0);
    for (const std::string& host : hostsOfThisComputer()) {
      for (const std::string& body : {prompt, login}) {
        const std::string url = "http://" + host + ":" + std::to_string(theirs.port()) + "/api/generate";
        SCOPED_TRACE(url);
        const HttpResponse response = client.postJson(url, body, std::chrono::seconds(5));
        EXPECT_FALSE(response.ok() && response.status == 200) << "answered by the other user";
        // A listener closed between connections resets one still waiting in its queue: that too
        // is a connect that found nobody, before anything was sent.
        const bool refused = response.error.find(": connect: connection refused") != std::string::npos;
        const bool reset_while_closing = kind == Kind::kAcceptAndClose &&
                                         response.error.find(": connect: connection reset by peer") != std::string::npos;
        EXPECT_TRUE(refused || reset_while_closing) << static_cast<int>(kind) << ": " << response.error;
      }
    }
    EXPECT_EQ(theirs.events().find('r'), std::string::npos) << "the other user's listener received a request";
  }

  PeerProcess ours(Kind::kDualStack, std::nullopt);
  for (const std::string& host : hostsOfThisComputer()) {
    const HttpResponse response = client.postJson("http://" + host + ":" + std::to_string(ours.port()) + "/", prompt,
                                                  std::chrono::seconds(5));
    EXPECT_EQ(response.status, 200) << host << ": " << response.error;
    EXPECT_EQ(response.body, R"({"models":[]})");
  }
}

// Indexing sends its embedding requests one after another: they share one kept-alive
// connection, vetted when it was made, instead of a connection (and a kernel query) each.
TEST(ListenerOwner, RequestsInTurnShareOneConnection) {
  PeerProcess ours(Kind::kSteady, std::nullopt);
  ASSERT_NE(ours.port(), 0);
  HttpClient client;
  for (int i = 0; i < 100; ++i) {
    const HttpResponse response = client.postJson("http://127.0.0.1:" + std::to_string(ours.port()) + "/api/embed",
                                                  R"({"input":"청크"})", std::chrono::seconds(5));
    ASSERT_EQ(response.status, 200) << response.error;
  }
  const std::string events = ours.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), 'r'), 100);
  EXPECT_EQ(std::count(events.begin(), events.end(), 'c'), 1) << events;
}

}  // namespace
}  // namespace kestrowan::base
