#pragma once
// The head of an HTTP/1.x request as the bridge reads it: request line and header fields, and
// how the body that follows is framed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrowan::bridge {

inline constexpr size_t kMaxRequestHead = 16 * 1024;

struct RequestHead {
  std::string method;
  std::string path;   // percent-decoded
  std::string query;  // as sent, without "?"
  std::string target;  // the request target as sent: path and query, nothing decoded
  int minor_version = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed

  // The first field of that (lower-case) name.
  const std::string* header(std::string_view lower_name) const;
  // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "Connection: keep-alive".
  bool keepAlive() const;
};

// Length of the head at the start of `buffer` up to and including its blank line; 0 while it
// is incomplete. Leading blank lines count as part of the head.
size_t findHeadEnd(std::string_view buffer);

// nullopt when the head is not a well-formed HTTP/1.0 or 1.1 request (more than one Host or
// Origin field included).
std::optional<RequestHead> parseRequestHead(std::string_view head);

// The value of `name` in an "a=1&b=2" query, percent-decoded ("+" is a blank).
std::optional<std::string> queryParam(std::string_view query, std::string_view name);

struct BodyFraming {
  enum class Kind { kNone, kLength, kChunked } kind = Kind::kNone;
  uint64_t length = 0;  // kLength only
};

// How the body is framed, or the status with which the request is refused: 400 for a framing
// that cannot be read safely (both framings, a bad or repeated length), 501 for a transfer
// coding other than chunked, 413 for a declared length over `cap`.
struct FramingOutcome {
  std::optional<BodyFraming> framing;
  int refusal_status = 0;
};
FramingOutcome bodyFraming(const RequestHead& head, uint64_t cap);

// The size at the start of a chunk-size line ("1a;ext=x"); nullopt when it is not hex or
// does not fit 64 bits.
std::optional<uint64_t> parseChunkSize(std::string_view line);

}  // namespace kestrowan::bridge
