/*
 * Opens an IPv4 listening socket and hands back its descriptor together with the port it was
 * given.
 */
#include "tests/fakes/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kestrowan::fakes {

base::UniqueFd listenOn(const char* ip, int& port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Zeroed, so sin_port is 0 and bind picks a free port; getsockname then writes that port into
  // addr.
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

}  // namespace kestrowan::fakes
