// The floor of the bridge benchmarks: the least HTTP/1.1 server that answers a bound call on a
// kept-alive loopback connection (one thread per connection, blocking reads, one write per
// reply). GET / gives a page from which a browser can make the same calls.
//
//   minimal_http_server           prints "http://127.0.0.1:<port>/" once it listens
//   minimal_http_server --launch  prints "http://127.0.0.1:<port>/?launch=<secret>", whose GET sets
//                                 a session cookie that every call then needs, as the program's
//                                 launch address does
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr char kPage[] = "<!doctype html><title>floor</title>";
constexpr char kResult[] = "{\"result\":20}";

// Empty without --launch: calls need no cookie then.
std::string launch_request;  // "GET /?launch=<secret> "
std::string session_cookie;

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
    const bool launch = !session_cookie.empty() && buffer.rfind(launch_request, 0) == 0;
    const bool allowed = session_cookie.empty() || launch || page ||
                         buffer.substr(0, end).find("Cookie: " + session_cookie) != std::string::npos;
    buffer.erase(0, end + 4 + length);
    std::string reply;
    if (launch) {
      reply = "HTTP/1.1 302 Found\r\nLocation: /\r\nSet-Cookie: " + session_cookie +
              "; Path=/; HttpOnly; SameSite=Strict\r\nContent-Length: 0\r\n\r\n";
    } else if (!allowed) {
      reply = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    } else {
      const char* body = page ? kPage : kResult;
      reply = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + (page ? "text/html" : "application/json") +
              "\r\nContent-Length: " + std::to_string(std::char_traits<char>::length(body)) + "\r\n\r\n" + body;
    }
    if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
      ::close(fd);
      return;
    }
  }
}

}  // namespace

std::string hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

int main(int argc, char** argv) {
  // As the program does before it answers: its key and hashes need libcrypto.
  OPENSSL_init_crypto(0, nullptr);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 128) != 0) return 1;
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string launch;
  if (argc > 1 && std::string(argv[1]) == "--launch") {
    unsigned char secret[32], session[32];
    if (RAND_bytes(secret, sizeof secret) != 1 || RAND_bytes(session, sizeof session) != 1) return 1;
    launch = "?launch=" + hex(secret, sizeof secret);
    launch_request = "GET /" + launch + " ";
    session_cookie = "kestrowan_session=" + hex(session, sizeof session);
  }
  std::printf("http://127.0.0.1:%d/%s\n", ntohs(addr.sin_port), launch.c_str());
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) std::thread(serve, fd).detach();
  }
}
