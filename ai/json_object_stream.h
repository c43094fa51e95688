#pragma once
// A streamed reply read as it arrives: JSON objects written one after another with nothing but
// white space between them (the model server's lines, the proxy's objects). Bytes go in as the
// transport hands them over; whole objects come out. Each byte is looked at a bounded number of
// times however the bytes are cut: the scan resumes where the last piece ended, and objects
// read are dropped by offset, not by moving the rest of the buffer each time.
#include <cstddef>
#include <string>
#include <string_view>

#include "ai/json_reply.h"
#include "base/json.h"

namespace kestrowan::ai {

class JsonObjectStream {
 public:
  enum class Next { kObject, kNeedMore, kBroken };

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // kObject puts the next whole object into `out`; kNeedMore waits for more bytes; kBroken means
  // the bytes cannot be read as objects (error() says why) and stays so.
  Next next(base::Json& out);
  // At the end of the body: false (with error()) when an unfinished object is left over.
  bool finish();
  const std::string& error() const { return error_; }
  // Bytes looked at while finding where objects begin and end, for the cost to be checked.
  size_t bytesScanned() const { return scanned_; }

 private:
  void dropRead();

  std::string buffer_;
  size_t read_ = 0;                // bytes of buffer_ already handed out or skipped
  size_t object_ = std::string::npos;  // where the object being scanned began
  size_t scan_at_ = 0;             // where the scan of that object goes on
  BracketScan scan_;
  size_t scanned_ = 0;
  std::string error_;
};

}  // namespace kestrowan::ai
