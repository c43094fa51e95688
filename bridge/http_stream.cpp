/*
 * Reads requests from a socket through one buffer and writes replies out whole. Every read goes
 * through fill(), which appends to buffer_; the public readers then cut heads, lines, bodies or
 * pieces off its front, so bytes that arrive early wait there for the next reader. A head found by
 * readHead() stays in the buffer until consume() drops it, which has to happen before the body is
 * read. Time limits are deadlines inside fill() and a patience per wait elsewhere, so a slow body
 * may take longer than one patience in total.
 */
#include "bridge/http_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

namespace kestrowan::bridge {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxChunkLine = 1024;
// Bounds a single trailer line as well as the sum of all of them.
constexpr size_t kMaxTrailer = 8 * 1024;

// The cap of a minute keeps the result within an int, and a passed deadline gives 0, because poll
// takes a negative time-out as no limit.
int millisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits for `events` on `fd` until `deadline`; false on time-out or when the socket is gone.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int timeout = millisUntil(deadline);
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;  // readiness, an error or a hang-up: the next call tells which
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && Clock::now() < deadline) continue;  // the wait was capped at a minute
    return false;
  }
}

}  // namespace

HttpStream::HttpStream(base::UniqueFd fd, std::string already_read) : fd_(std::move(fd)), buffer_(std::move(already_read)) {
  // A non-blocking read that finds nothing, a poll, then the read: three calls where one does.
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  // Reads may block if the descriptor already blocks or the flag could be cleared; otherwise
  // fill() polls whenever recv finds nothing.
  blocking_reads_ = flags >= 0 && ((flags & O_NONBLOCK) == 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) == 0);
}

bool HttpStream::boundRead(Clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return false;
  // Whole seconds while a second or more is left, so that calls waiting on deadlines of the same
  // length find the time-out already set; the last part to the millisecond (never 0: no limit).
  const milliseconds wanted = left >= std::chrono::seconds(1)
                                  ? std::chrono::floor<std::chrono::seconds>(left)
                                  : std::max(milliseconds(1), std::chrono::ceil<milliseconds>(left));
  // With 29.7 s left the time-out is 29 s, and a later call with 29.9 s left finds it already set
  // and saves the system call. If the 29 s run out, fill() comes back here and sets the remaining
  // 700 ms. The initial 0 matches no wanted value, so the first call sets the option.
  if (wanted == read_timeout_) return true;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(wanted.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((wanted.count() % 1000) * 1000);
  if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  read_timeout_ = wanted;
  return true;
}

HttpStream::Status HttpStream::fill(Clock::time_point deadline) {
  char chunk[kReadChunk];
  for (;;) {
    if (blocking_reads_ && !boundRead(deadline)) return Status::kTimeout;
    const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      return Status::kOk;
    }
    if (n == 0) return Status::kClosed;
    if (errno == EINTR) continue;
    // Errors other than an interruption or an empty socket are reported like an orderly close.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Status::kClosed;
    // A blocking read ran out of its time-out: the deadline is looked at again above.
    if (!blocking_reads_ && !waitFor(fd_.get(), POLLIN, deadline)) return Status::kTimeout;
  }
}

HttpStream::Status HttpStream::readHead(Clock::time_point idle_deadline, Clock::duration head_time,
                                        size_t& head_length) {
  // Unset while no byte of the request has come, so the idle deadline applies. Bytes left over
  // from the previous request start the head's time at once. It is set only once, so a peer
  // sending byte by byte cannot extend it.
  std::optional<Clock::time_point> head_deadline;
  if (!buffer_.empty()) head_deadline = Clock::now() + head_time;
  for (;;) {
    head_length = findHeadEnd(buffer_);
    if (head_length > 0) return head_length > kMaxRequestHead ? Status::kTooLarge : Status::kOk;
    if (buffer_.size() > kMaxRequestHead) return Status::kTooLarge;
    const Status s = fill(head_deadline ? *head_deadline : idle_deadline);
    if (s != Status::kOk) return s;
    if (!head_deadline) head_deadline = Clock::now() + head_time;
  }
}

void HttpStream::consume(size_t n) { buffer_.erase(0, std::min(n, buffer_.size())); }

HttpStream::Status HttpStream::readExact(uint64_t n, Clock::duration patience, std::string& out) {
  while (buffer_.size() < n) {
    // Whole buffers are moved on, so a large body is not copied again and again.
    if (buffer_.size() >= kReadChunk) {
      out.append(buffer_);
      // The loop condition guarantees that the buffer holds less than n, so this cannot go below
      // zero.
      n -= buffer_.size();
      buffer_.clear();
    }
    const Status s = fill(Clock::now() + patience);
    if (s != Status::kOk) return s;
  }
  out.append(buffer_, 0, n);
  buffer_.erase(0, n);
  return Status::kOk;
}

HttpStream::Status HttpStream::readLine(size_t max, Clock::duration patience, std::string& line) {
  for (;;) {
    const size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      // The limit counts a trailing CR but not the LF. The same limit is applied below while no LF
      // has come, so the buffer cannot grow without end.
      if (lf > max) return Status::kMalformed;
      line.assign(buffer_, 0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, lf + 1);
      return Status::kOk;
    }
    if (buffer_.size() > max) return Status::kMalformed;
    const Status s = fill(Clock::now() + patience);
    if (s != Status::kOk) return s;
  }
}

HttpStream::Status HttpStream::readBody(const BodyFraming& framing, uint64_t cap, Clock::duration patience,
                                        std::string& body) {
  body.clear();
  if (framing.kind == BodyFraming::Kind::kNone) return Status::kOk;
  if (framing.kind == BodyFraming::Kind::kLength) {
    if (framing.length > cap) return Status::kTooLarge;
    // Reserved only after the cap check, so a huge declared length allocates nothing.
    body.reserve(framing.length);
    return readExact(framing.length, patience, body);
  }
  std::string line;
  // body.size() stays within cap, so the subtraction in the check below cannot wrap, whereas
  // adding a chunk size near 2^64 could. With a cap of 500 and 400 bytes read, a chunk of 100
  // passes and one of 101 is refused.
  for (;;) {
    if (Status s = readLine(kMaxChunkLine, patience, line); s != Status::kOk) return s;
    const auto size = parseChunkSize(line);
    if (!size) return Status::kMalformed;
    if (*size == 0) break;
    // Refused before a byte of it is read: the cap holds whatever the chunk sizes claim.
    if (*size > cap - body.size()) return Status::kTooLarge;
    if (Status s = readExact(*size, patience, body); s != Status::kOk) return s;
    // The chunk's data must be followed directly by a line end; anything before it means that the
    // chunk size was wrong.
    if (Status s = readLine(2, patience, line); s != Status::kOk) return s;
    if (!line.empty()) return Status::kMalformed;
  }
  size_t trailer = 0;
  for (;;) {
    if (Status s = readLine(kMaxTrailer, patience, line); s != Status::kOk) return s;
    if (line.empty()) return Status::kOk;
    trailer += line.size();
    if (trailer > kMaxTrailer) return Status::kMalformed;
  }
}

HttpStream::Status HttpStream::readSome(size_t max, Clock::duration patience, std::string& out) {
  // Buffered bytes are handed out without touching the socket, so the result may be shorter than
  // max even if more has arrived.
  if (buffer_.empty()) {
    if (const Status s = fill(Clock::now() + patience); s != Status::kOk) return s;
  }
  const size_t n = std::min(max, buffer_.size());
  out.append(buffer_, 0, n);
  buffer_.erase(0, n);
  return Status::kOk;
}

std::string HttpStream::takeBuffered() {
  std::string out;
  out.swap(buffer_);
  return out;
}

bool HttpStream::sendAll(std::string_view first, std::string_view second, Clock::duration patience) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
  int index = parts[0].iov_len == 0 ? 1 : 0;
  while (index < 2) {
    msghdr msg{};
    msg.msg_iov = parts + index;
    msg.msg_iovlen = static_cast<size_t>(2 - index);
    // The constructor may have made the socket blocking, so each send asks not to wait; waitFor()
    // does the waiting, with a fresh patience each time. MSG_NOSIGNAL turns a closed peer into an
    // error instead of SIGPIPE.
    const ssize_t n = ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!waitFor(fd_.get(), POLLOUT, Clock::now() + patience)) return false;
      continue;
    }
    size_t sent = static_cast<size_t>(n);
    // With parts of 100 and 50 bytes and 120 sent, the first is passed over and the second goes on
    // at byte 20. An empty second part is passed over here too, which ends the loop.
    while (index < 2 && sent >= parts[index].iov_len) {
      sent -= parts[index].iov_len;
      ++index;
    }
    if (index < 2) {
      parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + sent;
      parts[index].iov_len -= sent;
    }
  }
  return true;
}

}  // namespace kestrowan::bridge
