// Raw-socket client of the bridge benchmarks: sequential trivial bound calls over kept-alive
// connections, timed one by one.
//
//   bridge_call_client <address> <operation> <calls per stream> <streams>
//
// <address> is a launch address ("http://127.0.0.1:<port>/?launch=<secret>", whose session
// cookie is fetched first) or a plain "http://127.0.0.1:<port>/". Prints one JSON line:
// {"p50_ms":…,"p90_ms":…,"calls":…}.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  // A server silent for 30 seconds makes recv fail, so readResponse ends the run instead of
  // hanging.
  const timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Reads one response with a Content-Length body; returns its head.
std::string readResponse(int fd, std::string& buffer) {
  char chunk[16384];
  // The buffer is checked before each recv, because bytes left from an earlier read may already
  // hold the whole response.
  for (;;) {
    const size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const size_t cl = buffer.find("Content-Length: ");
      // 16 is the length of "Content-Length: ". A match past the blank line belongs to the body
      // and is ignored; without the header the length stays 0. With end = 60 and length = 13, the
      // response is complete at 77 bytes.
      if (cl != std::string::npos && cl < end) length = std::strtoul(buffer.c_str() + cl + 16, nullptr, 10);
      if (buffer.size() >= end + 4 + length) {
        std::string head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4 + length);
        return head;
      }
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      std::fprintf(stderr, "connection ended\n");
      std::exit(1);
    }
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void sendAll(int fd, const std::string& data) {
  // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE; a partial send
  // also counts as a failure.
  if (::send(fd, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size())) {
    std::fprintf(stderr, "send failed\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <address> <operation> <calls per stream> <streams>\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  const std::string operation = argv[2];
  const int calls = std::atoi(argv[3]);
  const int streams = std::atoi(argv[4]);
  const size_t colon = address.find(':', 7);
  const int port = std::atoi(address.c_str() + colon + 1);
  const std::string host = "127.0.0.1:" + std::to_string(port);

  std::string cookie;
  if (const size_t launch = address.find("/?launch="); launch != std::string::npos) {
    const int fd = connectTo(port);
    std::string buffer;
    sendAll(fd, "GET " + address.substr(launch) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    const std::string head = readResponse(fd, buffer);
    const size_t at = head.find("Set-Cookie: ");
    if (at == std::string::npos) {
      std::fprintf(stderr, "no session cookie\n");
      return 1;
    }
    // Keeps only name=value: "Set-Cookie: a=b; Path=/" has its semicolon at 15, and 15 - 0 - 12
    // leaves the 3 characters "a=b".
    cookie = head.substr(at + 12, head.find(';', at) - at - 12);
    ::close(fd);
  }
  // Built once, outside the timed loop. The body "[]" is the 2 bytes that Content-Length
  // announces.
  const std::string request = "POST /bridge/call/" + operation + " HTTP/1.1\r\nHost: " + host +
                              (cookie.empty() ? "" : "\r\nCookie: " + cookie) +
                              "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]";

  // Sized before any thread starts, so each stream fills its own element without a lock and
  // nothing moves under it.
  std::vector<std::vector<double>> times(static_cast<size_t>(streams));
  std::vector<std::thread> threads;
  for (int s = 0; s < streams; ++s) {
    threads.emplace_back([&, s] {
      const int fd = connectTo(port);
      std::string buffer;
      auto& mine = times[static_cast<size_t>(s)];
      mine.reserve(static_cast<size_t>(calls));
      for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        sendAll(fd, request);
        const std::string head = readResponse(fd, buffer);
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Checked after the clock has stopped. One reply other than 200 ends the whole process, so
        // refused calls never enter the figures.
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) {
          std::fprintf(stderr, "unexpected reply: %s\n", head.c_str());
          std::exit(1);
        }
      }
      ::close(fd);
    });
  }
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (const auto& v : times) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  // Picks a sample by rank, without interpolation: of 10 sorted times, at(0.5) is index 5 and
  // at(0.9) index 9.
  const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
  std::printf("{\"p50_ms\":%.4f,\"p90_ms\":%.4f,\"calls\":%zu}\n", at(0.5), at(0.9), all.size());
}
