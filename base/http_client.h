#pragma once
// HTTP on libcurl (loaded on first use, see http_transport.h). Transport failures are reported as text, worded the way the pages and the
// AI engine look for them: "<Method> \"<url>\": dial tcp <host>:<port>: connect: connection refused"
// when nothing listens, "... context deadline exceeded" on the deadline, "... context canceled"
// on cancellation.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrowan::base {

// Shared between the caller and a running request; cancel() makes the request end promptly.
class CancelToken {
 public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// A part body read while the request is sent, so a large file is never held in memory.
struct PartSource {
  int64_t size = 0;
  // Fills up to `length` bytes from `offset`; the count read, or -1 on a failure, which ends the
  // request as a transport failure.
  std::function<int64_t(int64_t offset, char* buffer, size_t length)> read_at;
};

struct MultipartPart {
  std::string name;
  std::string filename;  // empty for a plain field
  std::string content_type;
  std::string data;
  // When set, the part's body comes from it instead of `data`.
  std::shared_ptr<const PartSource> source = nullptr;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The most a reply body may hold unless the request says otherwise: far above any JSON reply a
// peer sends, far below what would exhaust memory. A longer body ends the request as a failure.
inline constexpr int64_t kMaxJsonReplyBytes = 16LL * 1024 * 1024;
// Files fetched into memory: the largest file the school server accepts (1 GB).
inline constexpr int64_t kMaxFileReplyBytes = 1024LL * 1024 * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Whole-request deadline; zero means none.
  std::chrono::milliseconds timeout{30000};
  // When set, the body is streamed to it instead of collected; returning false stops the transfer
  // (reported as "context canceled").
  std::function<bool(std::string_view chunk)> on_body;
  // With on_body: called with the status once the final reply headers are in; a reply whose
  // status it refuses has its body collected into the response instead of streamed.
  std::function<bool(int status)> stream_if_status;
  std::shared_ptr<CancelToken> cancel;
  // When non-empty the request is sent as multipart/form-data built from these parts.
  std::vector<MultipartPart> multipart;
  bool follow_redirects = false;
  // Body bytes accepted, collected or streamed; reading stops one byte past it and the request
  // fails with "... reply body larger than N bytes".
  int64_t max_body = kMaxJsonReplyBytes;
  // When set, the body is read from it while the request is sent, in place of `body`: an upload
  // passed on as it comes, never held whole. Read from offset 0 onwards.
  std::shared_ptr<const PartSource> body_source = nullptr;
  // When set: called once the final reply's head is in, before any of its body, with its status,
  // reason phrase and header fields.
  std::function<void(int status, std::string_view reason, const HttpHeaders& headers)> on_head;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  // Non-empty on a transport failure (then status is 0).
  std::string error;

  bool ok() const { return error.empty(); }
  // First header of that name, letter case ignored; empty when absent.
  std::string header(std::string_view name) const;
};

class HttpTransport;

// A connection opened and vetted as a request's would be, for a protocol spoken over it after an
// HTTP upgrade (a WebSocket): bytes in and out, TLS included for https. Lives no longer than the
// client that opened it.
class RawConnection {
 public:
  virtual ~RawConnection() = default;
  // The socket, to wait on for reading.
  virtual int fd() const = 0;
  // Sends all of `data`, waiting at most `patience` for room each time; false on failure.
  virtual bool sendAll(std::string_view data, std::chrono::milliseconds patience) = 0;
  // Appends everything that has arrived to `out`; false once the peer has closed or failed.
  virtual bool receive(std::string& out) = 0;
};

// Connections are kept alive between requests and vetted once each: before a connection carries
// its first byte, a peer on this computer must be this user's or a system account's, else the
// request fails as if nobody listened. libcurl is loaded with the first request.
class HttpClient {
 public:
  HttpClient();
  virtual ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  virtual HttpResponse send(const HttpRequest& request);

  HttpResponse get(const std::string& url, std::chrono::milliseconds timeout, HttpHeaders headers = {});
  HttpResponse postJson(const std::string& url, const std::string& json, std::chrono::milliseconds timeout,
                        HttpHeaders headers = {});

  // A connection to the host of `url` (http or https), vetted like every other before anything
  // of ours goes over it; null with `error` set, worded as a request's failure.
  std::unique_ptr<RawConnection> connectRaw(const std::string& url, std::chrono::milliseconds timeout,
                                            std::string& error);

 private:
  // The transport, loaded by the first call that needs it; null with `why` set.
  HttpTransport* transport(std::string& why);

  std::mutex transport_mu_;
  std::unique_ptr<HttpTransport> transport_;  // made by the first request
};

}  // namespace kestrowan::base
