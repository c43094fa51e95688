/*
 * A single background thread takes clients one after another: it reads the request head, sends the
 * response head, then sends one 64 KiB chunk over and over as the body. The thread shares the
 * atomics stopping_ and sent_ with the test's thread, and the destructor ends it.
 */
#pragma once
// For tests: an HTTP server on the loopback that answers every request with 200 and a body made
// on the fly, `total` bytes long or endless (-1), so a test of a huge reply costs the server no
// memory.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "tests/fakes/loopback_listener.h"

namespace kestrowan::fakes {

class StreamServer {
 public:
  explicit StreamServer(int64_t total) : total_(total) {
    // Listening comes before the thread starts, so port_ is settled for both threads and a client
    // can connect as soon as the constructor returns.
    listener_ = listenOn("127.0.0.1", port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~StreamServer() {
    // Set before the shutdown, which wakes a blocked accept, so the loop finds the flag or an
    // invalid client and join can return.
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int64_t sent() const { return sent_; }

 private:
  void serve() {
    while (!stopping_) {
      base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.valid()) return;
      std::string request;
      char buffer[4096];
      // The head may arrive in pieces, so reading goes on to the blank line that ends it; its
      // content is not looked at.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
      // An endless body has no length to announce; it ends when the connection closes.
      if (total_ >= 0) head += "Content-Length: " + std::to_string(total_) + "\r\n";
      head += "\r\n";
      if (::send(client.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0) continue;
      const std::string chunk(64 * 1024, 'k');
      for (int64_t left = total_; total_ < 0 || left > 0;) {
        // A total of 100000 goes out as 65536 and then 34464 bytes, if each send takes all it is
        // offered.
        const size_t size = total_ < 0 ? chunk.size() : static_cast<size_t>(std::min<int64_t>(left, chunk.size()));
        // MSG_NOSIGNAL turns a client that hung up into an error return; SIGPIPE would end the
        // whole test process.
        const ssize_t n = ::send(client.get(), chunk.data(), size, MSG_NOSIGNAL);
        if (n <= 0 || stopping_) break;
        // Counts body bytes the kernel accepted, over all connections; the client may not have
        // read them yet.
        sent_ += n;
        left -= n;
      }
    }
  }

  const int64_t total_;
  base::UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> sent_{0};
  std::thread thread_;
};

}  // namespace kestrowan::fakes
