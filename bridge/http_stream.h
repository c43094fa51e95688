#pragma once
// One connection of the bridge seen from the thread that serves it: buffered reads and whole
// writes, each bounded by a deadline so that a peer that stops sending or reading never holds
// the thread for ever. Reads wait in the kernel under the socket's receive time-out, so that a
// request costs one call to the kernel as on the least blocking server; writes never block.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/http_head.h"
#include "base/unique_fd.h"

namespace kestrowan::bridge {

using Clock = std::chrono::steady_clock;

class HttpStream {
 public:
  enum class Status { kOk, kClosed, kTimeout, kTooLarge, kMalformed };

  // `already_read` holds bytes taken from the socket before this stream got it.
  HttpStream(base::UniqueFd fd, std::string already_read);

  int fd() const { return fd_.get(); }

  // Waits until the buffer starts with a complete request head and sets `head_length`. The
  // first byte must come before `idle_deadline`, the rest of the head within `head_time`
  // after it.
  Status readHead(Clock::time_point idle_deadline, Clock::duration head_time, size_t& head_length);
  // Drops `n` bytes from the front of the buffer.
  void consume(size_t n);
  const std::string& buffered() const { return buffer_; }

  // Reads the body the framing announces, at most `cap` bytes of it (a chunked body's chunks
  // are checked against the cap before they are read). Each wait for more bytes ends after
  // `patience`.
  Status readBody(const BodyFraming& framing, uint64_t cap, Clock::duration patience, std::string& body);

  // Moves up to `max` bytes into `out`: what is buffered, else what the socket has, waiting at
  // most `patience` for it.
  Status readSome(size_t max, Clock::duration patience, std::string& out);
  // Takes the buffered bytes, leaving the buffer empty.
  std::string takeBuffered();

  // Writes the parts as one gather write (so nothing waits on the peer's acknowledgement
  // between them), however many calls the kernel needs.
  bool sendAll(std::string_view first, std::string_view second, Clock::duration patience);

 private:
  // Appends whatever the socket has, waiting until `deadline`.
  Status fill(Clock::time_point deadline);
  // Bounds the next blocking read by `deadline`; false once it has passed.
  bool boundRead(Clock::time_point deadline);
  Status readExact(uint64_t n, Clock::duration patience, std::string& out);
  Status readLine(size_t max, Clock::duration patience, std::string& line);

  base::UniqueFd fd_;
  std::string buffer_;
  bool blocking_reads_ = false;  // else reads poll before they wait
  std::chrono::milliseconds read_timeout_{0};  // the socket's receive time-out as last set
};

}  // namespace kestrowan::bridge
