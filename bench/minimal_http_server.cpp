// The floor of the bridge benchmarks: the least HTTP/1.1 server that answers a bound call on a
// kept-alive loopback connection (one thread per connection, blocking reads, one write per
// reply). GET / gives a page from which a browser can make the same calls.
//
//   minimal_http_server        prints "http://127.0.0.1:<port>/" once it listens
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr char kPage[] = "<!doctype html><title>floor</title>";
constexpr char kResult[] = "{\"result\":20}";

void serve(int fd) {
  std::string buffer;
  char chunk[16384];
  for (;;) {
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    size_t length = 0;
    const size_t cl = buffer.find("ontent-Length:");
    if (cl != std::string::npos && cl < end) length = std::strtoul(buffer.c_str() + cl + 14, nullptr, 10);
    while (buffer.size() < end + 4 + length) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    const bool page = buffer.compare(0, 6, "GET / ") == 0;
    buffer.erase(0, end + 4 + length);
    const char* body = page ? kPage : kResult;
    const std::string reply = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + (page ? "text/html" : "application/json") +
                              "\r\nContent-Length: " + std::to_string(std::char_traits<char>::length(body)) +
                              "\r\n\r\n" + body;
    if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
      ::close(fd);
      return;
    }
  }
}

}  // namespace

int main() {
  // As the program does before it answers: its key and hashes need libcrypto.
  OPENSSL_init_crypto(0, nullptr);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 128) != 0) return 1;
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("http://127.0.0.1:%d/\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) std::thread(serve, fd).detach();
  }
}
