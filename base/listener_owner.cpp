#include "base/listener_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrowan::base {
namespace {

constexpr char kListenState[] = "0A";
constexpr unsigned kFirstUserUid = 1000;

// The table writes each 32-bit word of the address in host byte order, as hexadecimal.
std::string tableAddress(const unsigned char* bytes, size_t length) {
  std::string out;
  char hex[9];
  for (size_t word = 0; word < length; word += 4) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + word, 4);
    std::snprintf(hex, sizeof hex, "%08X", value);
    out += hex;
  }
  return out;
}

struct Wanted {
  std::vector<std::string> v4;  // addresses in table form
  std::vector<std::string> v6;
};

Wanted wantedAddresses(const std::string& ip) {
  Wanted w;
  std::array<unsigned char, 16> any{};
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v4);
    w.v4 = {tableAddress(b, 4), tableAddress(any.data(), 4)};
    // A dual-stack listener on [::] or [::ffff:a.b.c.d] takes IPv4 connections too.
    std::array<unsigned char, 16> mapped{};
    mapped[10] = mapped[11] = 0xFF;
    std::memcpy(mapped.data() + 12, b, 4);
    w.v6 = {tableAddress(mapped.data(), 16), tableAddress(any.data(), 16)};
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) {
    w.v6 = {tableAddress(reinterpret_cast<const unsigned char*>(&v6), 16), tableAddress(any.data(), 16)};
  }
  return w;
}

void collect(const char* table, const std::vector<std::string>& addresses, long port, std::vector<unsigned>& owners) {
  if (addresses.empty()) return;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // heading
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, "%04lX", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (state != kListenState) continue;
    const auto colon = local.find(':');
    if (colon == std::string::npos || local.substr(colon + 1) != port_hex) continue;
    const std::string address = local.substr(0, colon);
    for (const auto& wanted : addresses) {
      if (address == wanted) {
        owners.push_back(uid);
        break;
      }
    }
  }
}

bool isLoopback(const std::string& ip) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

std::vector<unsigned> listenerOwners(const std::string& ip, long port) {
  const Wanted wanted = wantedAddresses(ip);
  std::vector<unsigned> owners;
  collect("/proc/net/tcp", wanted.v4, port, owners);
  collect("/proc/net/tcp6", wanted.v6, port, owners);
  return owners;
}

bool trustedListenerUid(unsigned uid) { return uid == ::getuid() || uid < kFirstUserUid; }

std::optional<std::string> foreignLoopbackListener(const std::string& ip, long port) {
  if (!isLoopback(ip)) return std::nullopt;
  for (const unsigned uid : listenerOwners(ip, port)) {
    if (!trustedListenerUid(uid)) return "listener of " + ip + ":" + std::to_string(port) + " belongs to uid " + std::to_string(uid);
  }
  return std::nullopt;
}

std::optional<unsigned> loopbackPeerUid(int connected_fd) {
  sockaddr_storage peer{};
  sockaddr_storage self{};
  socklen_t peer_len = sizeof peer;
  socklen_t self_len = sizeof self;
  if (::getpeername(connected_fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
      ::getsockname(connected_fd, reinterpret_cast<sockaddr*>(&self), &self_len) != 0 ||
      peer.ss_family != self.ss_family || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
    return std::nullopt;
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = static_cast<__u8>(peer.ss_family);
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0U;
  // The peer's own socket: its source is the peer's address, its destination ours.
  if (peer.ss_family == AF_INET) {
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    const auto& s = reinterpret_cast<const sockaddr_in&>(self);
    if ((ntohl(p.sin_addr.s_addr) >> 24) != 127) return std::nullopt;
    query.request.id.idiag_sport = p.sin_port;
    query.request.id.idiag_dport = s.sin_port;
    std::memcpy(query.request.id.idiag_src, &p.sin_addr, 4);
    std::memcpy(query.request.id.idiag_dst, &s.sin_addr, 4);
  } else {
    const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
    const auto& s = reinterpret_cast<const sockaddr_in6&>(self);
    if (!IN6_IS_ADDR_LOOPBACK(&p.sin6_addr) && !(IN6_IS_ADDR_V4MAPPED(&p.sin6_addr) && p.sin6_addr.s6_addr[12] == 127)) {
      return std::nullopt;
    }
    query.request.id.idiag_sport = p.sin6_port;
    query.request.id.idiag_dport = s.sin6_port;
    std::memcpy(query.request.id.idiag_src, &p.sin6_addr, 16);
    std::memcpy(query.request.id.idiag_dst, &s.sin6_addr, 16);
  }
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  const timeval patience{0, 200 * 1000};
  ::setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::optional<unsigned> uid;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof query)) {
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t n = ::recv(nl, buffer, sizeof buffer, 0);
    if (n > 0) {
      const auto* h = reinterpret_cast<const nlmsghdr*>(buffer);
      if (NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        uid = static_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid;
      }
    }
  }
  ::close(nl);
  return uid;
}

}  // namespace kestrowan::base
