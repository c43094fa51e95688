#pragma once
// A scripted HTTP peer on a loopback address for tests: routes answer with canned or computed
// replies, and every request (routed or not) is kept in a log the test can inspect.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrowan::fakes {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waited before the reply is sent.
  std::chrono::milliseconds delay{0};
  // When non-empty the body is sent chunked, piece by piece, with chunk_delay between pieces.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunk_delay{0};
  // Called with a chunk's index just before it is sent (a test may hold the reply there).
  std::function<void(size_t index)> before_chunk;
  // The connection is dropped after the last chunk, so the body never ends properly.
  bool cut_off = false;
};

// A reply with that status and body, the other fields left at their defaults.
inline FakeReply replyWith(int status, std::string body, std::string content_type = "application/json") {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// One part of a multipart/form-data request (plain fields have an empty filename).
struct RecordedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // raw query string, without '?'
  std::string target;  // the request target as sent, percent-encoding kept
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::map<std::string, std::string> params;  // decoded query (and form) parameters, first value of each
  std::vector<RecordedPart> files;

  // First header of that name, letter case ignored; empty when absent.
  std::string header(std::string_view name) const;
};

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

class FakePeer {
 public:
  // Port 0 picks a free port; start() is called by the constructor.
  explicit FakePeer(std::string host = "127.0.0.1", int port = 0);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  int port() const;
  std::string host() const;
  std::string baseUrl() const;  // "http://<host>:<port>"

  // Exact path match (without the query); a later route for the same method and path replaces it.
  void route(std::string method, std::string path, FakeReply reply);
  void route(std::string method, std::string path, FakeHandler handler);
  // Replies in turn; the last one repeats.
  void routeSequence(std::string method, std::string path, std::vector<FakeReply> replies);
  // Any path starting with the prefix; exact routes win, then the longest prefix.
  void routePrefix(std::string method, std::string prefix, FakeHandler handler);

  std::vector<RecordedRequest> requests() const;
  size_t count(std::string_view method, std::string_view path) const;
  void clearLog();
  // Until the log holds at least n requests; false on timeout.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;

  // Stops listening (new connections are refused) and waits for the server's threads.
  void stop();
  // Listens again on the same host and port; returns once connections are accepted.
  // Throws std::runtime_error when the address cannot be bound.
  void start();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrowan::fakes
