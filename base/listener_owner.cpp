#include "base/listener_owner.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/unique_fd.h"

namespace kestrowan::base {
namespace {

constexpr unsigned kFirstUserUid = 1000;
// A peer socket not yet accepted is looked at again this often, this long: long enough for the
// accepting thread of a listener on a busy machine, short enough that a refusal is prompt.
constexpr auto kHalfOpenStep = std::chrono::milliseconds(1);
constexpr auto kHalfOpenPatience = std::chrono::milliseconds(200);

// One end of a connection, IPv4 addresses kept as IPv4 even on an IPv6 socket.
struct Endpoint {
  bool v4 = false;
  std::array<unsigned char, 16> address{};  // v4: the first 4 bytes
  uint16_t port = 0;                        // network byte order
};

std::optional<Endpoint> endpointOf(const sockaddr_storage& s) {
  Endpoint e;
  if (s.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(s);
    e.v4 = true;
    std::memcpy(e.address.data(), &a.sin_addr, 4);
    e.port = a.sin_port;
    return e;
  }
  if (s.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
    e.port = a.sin6_port;
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      e.v4 = true;
      std::memcpy(e.address.data(), a.sin6_addr.s6_addr + 12, 4);
    } else {
      std::memcpy(e.address.data(), &a.sin6_addr, 16);
    }
    return e;
  }
  return std::nullopt;
}

std::array<unsigned char, 16> mapped(const Endpoint& e) {
  std::array<unsigned char, 16> out{};
  out[10] = out[11] = 0xFF;
  std::memcpy(out.data() + 12, e.address.data(), 4);
  return out;
}

struct PeerSocket {
  std::optional<unsigned> uid;  // nullopt: the row names no owner
  unsigned state = 0;
};

// The socket whose source is `peer` and destination `self`, in `family`'s table.
std::optional<PeerSocket> askKernel(int family, const unsigned char* peer_address, const unsigned char* self_address,
                                    uint16_t peer_port, uint16_t self_port) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = static_cast<__u8>(family);
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0U;
  query.request.id.idiag_sport = peer_port;
  query.request.id.idiag_dport = self_port;
  const size_t length = family == AF_INET ? 4 : 16;
  std::memcpy(query.request.id.idiag_src, peer_address, length);
  std::memcpy(query.request.id.idiag_dst, self_address, length);
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const UniqueFd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!nl.valid()) return std::nullopt;
  const timeval patience{0, 200 * 1000};
  ::setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof query)) {
    return std::nullopt;
  }
  alignas(nlmsghdr) char buffer[8192];
  const ssize_t n = ::recv(nl.get(), buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  const auto* h = reinterpret_cast<const nlmsghdr*>(buffer);
  if (!NLMSG_OK(h, static_cast<unsigned>(n)) || h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
  return PeerSocket{namedOwner(*msg), msg->idiag_state};
}

// An IPv4 peer can be an IPv4 socket or a dual-stack IPv6 one holding the mapped form.
std::optional<PeerSocket> peerSocket(const Endpoint& peer, const Endpoint& self) {
  if (!peer.v4) return askKernel(AF_INET6, peer.address.data(), self.address.data(), peer.port, self.port);
  if (auto found = askKernel(AF_INET, peer.address.data(), self.address.data(), peer.port, self.port)) return found;
  return askKernel(AF_INET6, mapped(peer).data(), mapped(self).data(), peer.port, self.port);
}

std::optional<Endpoint> parseEndpoint(const std::string& ip, int port) {
  sockaddr_storage s{};
  if (port < 0 || port > 65535) return std::nullopt;
  auto& v4 = reinterpret_cast<sockaddr_in&>(s);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(s);
  if (::inet_pton(AF_INET, ip.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
  } else if (::inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
  } else {
    return std::nullopt;
  }
  return endpointOf(s);
}

std::string numeric(const sockaddr_storage& s, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (s.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(s);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (s.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  return text;
}

bool sameAddress(const Endpoint& a, const sockaddr* s) {
  sockaddr_storage copy{};
  std::memcpy(&copy, s, s->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  const auto e = endpointOf(copy);
  return e && e->v4 == a.v4 && std::memcmp(e->address.data(), a.address.data(), a.v4 ? 4 : 16) == 0;
}

// Loopback, the wildcard addresses (which reach this computer) and its interfaces' addresses.
bool onThisComputer(const Endpoint& peer) {
  if (peer.v4) {
    const unsigned first = peer.address[0];
    uint32_t whole = 0;
    std::memcpy(&whole, peer.address.data(), 4);
    if (first == 127 || whole == 0) return true;
  } else {
    in6_addr a{};
    std::memcpy(&a, peer.address.data(), 16);
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // unknown: treated as ours, the safe side
  bool ours = false;
  for (const ifaddrs* i = list; i && !ours; i = i->ifa_next) {
    if (i->ifa_addr && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)) {
      ours = sameAddress(peer, i->ifa_addr);
    }
  }
  ::freeifaddrs(list);
  return ours;
}

}  // namespace

std::optional<unsigned> namedOwner(const inet_diag_msg& row) {
  // A socket still waiting in a listener's accept queue has no inode yet, and some kernels
  // report uid 0 for it whoever listens; only a socket with an inode is root's for certain.
  if (row.idiag_uid == 0 && row.idiag_inode == 0) return std::nullopt;
  return row.idiag_uid;
}

bool trustedListenerUid(unsigned uid) { return uid == ::getuid() || uid < kFirstUserUid; }

std::optional<unsigned> loopbackPeerUid(int connected_fd) {
  const auto ends = connectionEnds(connected_fd);
  if (!ends) return std::nullopt;
  const auto p = parseEndpoint(ends->peer_ip, ends->peer_port);
  const auto s = parseEndpoint(ends->local_ip, ends->local_port);
  if (!p || !s || p->v4 != s->v4) return std::nullopt;
  const bool loopback = p->v4 ? p->address[0] == 127 : IN6_IS_ADDR_LOOPBACK(reinterpret_cast<const in6_addr*>(p->address.data()));
  if (!loopback) return std::nullopt;
  const auto found = peerSocket(*p, *s);
  if (!found) return std::nullopt;
  return found->uid;  // nullopt too when the row names no owner
}

std::optional<ConnectionEnds> connectionEnds(int connected_fd) {
  sockaddr_storage peer{};
  sockaddr_storage self{};
  socklen_t peer_len = sizeof peer;
  socklen_t self_len = sizeof self;
  if (::getpeername(connected_fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
      ::getsockname(connected_fd, reinterpret_cast<sockaddr*>(&self), &self_len) != 0 ||
      (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
    return std::nullopt;
  }
  ConnectionEnds ends;
  ends.peer_ip = numeric(peer, ends.peer_port);
  ends.local_ip = numeric(self, ends.local_port);
  return ends;
}

std::optional<std::string> connectionKey(const ConnectionEnds& ends) {
  const auto p = parseEndpoint(ends.peer_ip, ends.peer_port);
  const auto s = parseEndpoint(ends.local_ip, ends.local_port);
  if (!p || !s) return std::nullopt;
  std::string key;
  for (const Endpoint* e : {&*p, &*s}) {
    key.append(reinterpret_cast<const char*>(e->address.data()), e->v4 ? 4 : 16);
    key.append(reinterpret_cast<const char*>(&e->port), 2);
    key += e->v4 ? '4' : '6';
  }
  return key;
}

std::optional<std::string> refusedPeer(const ConnectionEnds& ends) {
  const auto p = parseEndpoint(ends.peer_ip, ends.peer_port);
  const auto s = parseEndpoint(ends.local_ip, ends.local_port);
  if (!p || !s) return std::string("a connection of unknown ends");
  std::optional<bool> local;
  const auto give_up = std::chrono::steady_clock::now() + kHalfOpenPatience;
  for (;;) {
    const auto found = s->v4 == p->v4 ? peerSocket(*p, *s) : std::nullopt;
    // Only an accepted peer that names its owner counts: a request socket, or one still in the
    // accept queue on a kernel that gives it uid 0, is asked about again until it is accepted.
    if (found && found->state == TCP_ESTABLISHED && found->uid) {
      if (trustedListenerUid(*found->uid)) return std::nullopt;
      return "a socket of uid " + std::to_string(*found->uid);
    }
    if (!found) {
      if (!local) local = onThisComputer(*p);
      if (!*local) return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= give_up) return std::string("a socket whose owner the kernel does not name");
    std::this_thread::sleep_for(kHalfOpenStep);
  }
}

}  // namespace kestrowan::base
