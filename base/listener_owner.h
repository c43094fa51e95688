#pragma once
// Who is at the other end of a TCP connection on this computer, asked of the kernel (sock_diag)
// by the connection's own four addresses. Another user of the computer who listens on a port we
// talk to (the local model server's, while it is stopped) would otherwise receive what we send.
#include <optional>
#include <string>

struct inet_diag_msg;

namespace kestrowan::base {

// The owner one row of the kernel's socket table names, or nullopt when it names none (uid 0
// without an inode: a socket not yet accepted, on kernels that give those uid 0).
std::optional<unsigned> namedOwner(const inet_diag_msg& row);

// True when `uid` is this process's user or a system account (below 1000, root included): the
// model server runs as either.
bool trustedListenerUid(unsigned uid);

// Owner uid of the socket at the other end of an accepted loopback TCP connection, asked of the
// kernel by the connection's exact addresses; nullopt when the peer is not local or the kernel
// does not say (the peer already gone, for one).
std::optional<unsigned> loopbackPeerUid(int connected_fd);

// The two ends of a TCP connection, as numeric addresses and ports.
struct ConnectionEnds {
  std::string peer_ip;
  int peer_port = 0;
  std::string local_ip;
  int local_port = 0;
};

// The ends of a connected socket; nullopt when it has none.
std::optional<ConnectionEnds> connectionEnds(int connected_fd);

// One text per connection, the same for an IPv4 address and its IPv6-mapped form; nullopt when
// an address does not parse.
std::optional<std::string> connectionKey(const ConnectionEnds& ends);

// For an outgoing connection about to carry a request: nullopt when its peer may have it (a
// remote host, or a socket of this computer held by this user or a system account); otherwise
// why not. A destination on this computer whose owner cannot be learned is refused too, after
// waiting a few milliseconds for a half-open peer to be accepted.
std::optional<std::string> refusedPeer(const ConnectionEnds& ends);

}  // namespace kestrowan::base
