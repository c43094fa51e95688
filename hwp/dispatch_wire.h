#pragma once
// Automation calls carried between the program and the document-engine child over one stream:
// frames of a 32-bit length and a payload. A request names the object by its handle, the
// operation and the member, with its arguments; the answer is the DispatchResult. Objects travel
// as handles the serving side keeps until they are released (0 is none).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hwp/hwp_automation.h"

namespace kestrowan::hwp::wire {

enum class Op : uint8_t { kCreate = 'n', kCall = 'c', kGet = 'g', kPut = 'p', kRelease = 'r' };

// Far beyond any argument the jobs pass (a path, a replacement text); a larger frame is refused.
inline constexpr uint32_t kMaxFrameBytes = 256u << 20;

using ObjectOut = std::function<uint64_t(const DispatchPtr&)>;
using ObjectIn = std::function<DispatchPtr(uint64_t)>;

class Writer {
 public:
  void u8(uint8_t v) { out_ += static_cast<char>(v); }
  void u64(uint64_t v);
  void text(std::string_view s);
  void variant(const Variant& v, const ObjectOut& objects);
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint8_t u8();
  uint64_t u64();
  std::string text();
  Variant variant(const ObjectIn& objects);
  // False once anything read ran past the end or was malformed.
  bool ok() const { return ok_; }

 private:
  bool take(size_t n, std::string_view& part);
  std::string_view in_;
  bool ok_ = true;
};

// Sends one frame whole (never raising SIGPIPE); false when the other side has gone.
bool sendFrame(int fd, std::string_view payload);
// Receives one frame. `keep_waiting`, when given, is asked every tenth of a second while nothing
// comes; false from it ends the wait. False on the end of the stream, a malformed frame or a
// wait ended.
bool receiveFrame(int fd, std::string& payload, const std::function<bool()>& keep_waiting = {});

}  // namespace kestrowan::hwp::wire
