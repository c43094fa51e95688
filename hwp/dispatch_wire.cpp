/*
 * Turns automation values into bytes and back, and moves those bytes over a socket as
 * length-prefixed frames. Writer puts a tag before each variant and Reader picks the decoding by
 * that tag, so the two must change together; numbers travel low byte first. A Reader that fails
 * once stays failed and hands out zeros and empty values, so a caller may decode a whole message
 * and look at ok() at the end.
 */
#include "hwp/dispatch_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrowan::hwp::wire {
namespace {

// The position of each name is its value on the wire, so a new tag goes last: one put in the
// middle would renumber those after it for the other side.
enum Tag : uint8_t { kNone, kBool, kInt32, kInt64, kDouble, kText, kObject };

constexpr int kWaitSliceMs = 100;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, char* data, size_t size, const std::function<bool()>& keep_waiting) {
  while (size > 0) {
    // Without a callback the read below simply blocks. With one, poll waits in short slices, so a
    // silent peer still lets the caller give up.
    if (keep_waiting) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kWaitSliceMs);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) {
        if (!keep_waiting()) return false;
        continue;
      }
    }
    const ssize_t n = ::read(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Zero is the end of the stream, a failure here even when part of the data has arrived.
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void Writer::u64(uint64_t v) {
  for (int i = 0; i < 8; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Writer::text(std::string_view s) {
  u64(s.size());
  out_.append(s);
}

void Writer::variant(const Variant& v, const ObjectOut& objects) {
  if (const auto* b = std::get_if<bool>(&v)) {
    u8(kBool);
    u8(*b ? 1 : 0);
  } else if (const auto* i = std::get_if<int32_t>(&v)) {
    u8(kInt32);
    // Goes through uint32_t so that the upper half is zero: -7 travels as 0xFFFFFFF9, and the
    // reader narrows it back to -7.
    u64(static_cast<uint32_t>(*i));
  } else if (const auto* l = std::get_if<int64_t>(&v)) {
    u8(kInt64);
    u64(static_cast<uint64_t>(*l));
  } else if (const auto* d = std::get_if<double>(&v)) {
    u8(kDouble);
    uint64_t bits = 0;
    std::memcpy(&bits, d, sizeof bits);
    u64(bits);
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    u8(kText);
    text(*s);
  } else if (const auto* o = std::get_if<DispatchPtr>(&v)) {
    u8(kObject);
    u64(*o ? objects(*o) : 0);
  } else {
    u8(kNone);
  }
}

bool Reader::take(size_t n, std::string_view& part) {
  // A failed take leaves ok_ false for good, so later reads cannot pick up again in the middle of
  // a value.
  if (!ok_ || in_.size() < n) {
    ok_ = false;
    return false;
  }
  part = in_.substr(0, n);
  in_.remove_prefix(n);
  return true;
}

uint8_t Reader::u8() {
  std::string_view part;
  return take(1, part) ? static_cast<uint8_t>(part[0]) : 0;
}

uint64_t Reader::u64() {
  std::string_view part;
  if (!take(8, part)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(part[static_cast<size_t>(i)]);
  return v;
}

std::string Reader::text() {
  const uint64_t size = u64();
  std::string_view part;
  // Compared as 64 bits before the cast, so a huge length cannot shrink into a small one where
  // size_t is narrower.
  if (size > in_.size() || !take(static_cast<size_t>(size), part)) {
    ok_ = false;
    return {};
  }
  return std::string(part);
}

Variant Reader::variant(const ObjectIn& objects) {
  switch (u8()) {
    case kNone:
      return std::monostate{};
    case kBool:
      return u8() != 0;
    case kInt32:
      return static_cast<int32_t>(static_cast<uint32_t>(u64()));
    case kInt64:
      return static_cast<int64_t>(u64());
    case kDouble: {
      const uint64_t bits = u64();
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case kText:
      return text();
    case kObject: {
      const uint64_t handle = u64();
      // Handle 0 is no object and never reaches the callback.
      return handle ? objects(handle) : DispatchPtr();
    }
    default:
      ok_ = false;
      return std::monostate{};
  }
}

bool sendFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrameBytes) return false;
  char head[4];
  const auto size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return writeAll(fd, head, sizeof head) && writeAll(fd, payload.data(), payload.size());
}

bool receiveFrame(int fd, std::string& payload, const std::function<bool()>& keep_waiting) {
  unsigned char head[4];
  if (!readAll(fd, reinterpret_cast<char*>(head), sizeof head, keep_waiting)) return false;
  const uint32_t size = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  // Checked before the resize, so a length alone cannot claim memory. The refused payload stays
  // unread: after false the stream may stand inside a frame.
  if (size > kMaxFrameBytes) return false;
  payload.resize(size);
  return readAll(fd, payload.data(), size, keep_waiting);
}

}  // namespace kestrowan::hwp::wire
