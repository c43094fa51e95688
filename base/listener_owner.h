#pragma once
// Who listens on a loopback address: the kernel's socket tables (/proc/net/tcp and tcp6) give
// the owner uid of each listening socket. Another user of the computer who listens on a port we
// talk to (the local model server's, while it is stopped) would otherwise receive what we send.
#include <optional>
#include <string>
#include <vector>

namespace kestrowan::base {

// Owner uids of the listening sockets that accept connections to `ip`:`port` (listeners on that
// address and on the wildcard address, IPv4 and IPv6); empty when none is listed.
std::vector<unsigned> listenerOwners(const std::string& ip, long port);

// True when `uid` is this process's user or a system account (below 1000, root included): the
// model server runs as either.
bool trustedListenerUid(unsigned uid);

// For a connection about to be used: nullopt when the peer is no loopback address or every
// listener behind it is trusted; otherwise a text naming the foreign owner.
std::optional<std::string> foreignLoopbackListener(const std::string& ip, long port);

// Owner uid of the socket at the other end of an accepted loopback TCP connection, asked of the
// kernel by the connection's exact addresses; nullopt when the peer is not local or the kernel
// does not say (the peer already gone, for one).
std::optional<unsigned> loopbackPeerUid(int connected_fd);

}  // namespace kestrowan::base
