#include "base/listener_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/http_client.h"
#include "base/unique_fd.h"

namespace kestrowan::base {
namespace {

constexpr unsigned kOtherUid = 65534;  // "nobody": neither this user nor a system account

// A listener on `ip` with an ephemeral port; the port, or 0.
UniqueFd listenOn(const char* ip, int& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip, &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 8) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    port = 0;
    return {};
  }
  port = ntohs(addr.sin_port);
  return fd;
}

TEST(ListenerOwner, TheKernelTableNamesThisUsersListener) {
  int port = 0;
  const UniqueFd fd = listenOn("127.0.2.1", port);
  ASSERT_NE(port, 0);
  const auto owners = listenerOwners("127.0.2.1", port);
  EXPECT_EQ(owners, std::vector<unsigned>{::getuid()});
  EXPECT_EQ(foreignLoopbackListener("127.0.2.1", port), std::nullopt);
  EXPECT_TRUE(listenerOwners("127.0.2.9", port).empty()) << "another address is another listener";
  EXPECT_TRUE(trustedListenerUid(0));
  EXPECT_TRUE(trustedListenerUid(999));
  EXPECT_TRUE(trustedListenerUid(::getuid()));
  EXPECT_EQ(trustedListenerUid(kOtherUid), ::getuid() == kOtherUid);
  EXPECT_EQ(foreignLoopbackListener("192.0.2.1", port), std::nullopt) << "only loopback peers are looked up";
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

// Another user listens where the model server would: the request never sends a byte and fails
// as if nobody listened, which every caller answers as "not running".
TEST(ListenerOwner, AListenerOfAnotherUserGetsNothing) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a listener under another uid (CI runs as root)";
  int ready[2];
  int seen[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(seen), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(2);
    int port = 0;
    const UniqueFd fd = listenOn("127.0.2.2", port);
    [[maybe_unused]] auto w = ::write(ready[1], &port, sizeof port);
    for (;;) {
      const int conn = ::accept(fd.get(), nullptr, nullptr);
      if (conn < 0) continue;
      char buf[256];
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 500) > 0 && ::read(conn, buf, sizeof buf) > 0) {
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"models\":[]}";
        [[maybe_unused]] auto r = ::write(conn, reply, sizeof reply - 1);
        [[maybe_unused]] auto s = ::write(seen[1], "x", 1);
      }
      ::close(conn);
    }
  }
  int port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ASSERT_NE(port, 0);
  EXPECT_EQ(listenerOwners("127.0.2.2", port), std::vector<unsigned>{kOtherUid});
  HttpClient client;
  const std::string url = "http://127.0.2.2:" + std::to_string(port) + "/api/tags";
  const HttpResponse response = client.get(url, std::chrono::seconds(5));
  EXPECT_EQ(response.error, "Get \"" + url + "\": dial tcp 127.0.2.2:" + std::to_string(port) +
                                ": connect: connection refused");
  pollfd p{seen[0], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "the other user's listener received a request";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], seen[0], seen[1]}) ::close(fd);
}

}  // namespace
}  // namespace kestrowan::base
