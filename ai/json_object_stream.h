#pragma once
// A streamed reply read as it arrives: JSON objects written one after another with nothing but
// white space between them (the model server's lines, the proxy's objects). Bytes go in as the
// transport hands them over; whole objects come out.
#include <string>
#include <string_view>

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

 private:
  std::string buffer_;
  std::string error_;
};

}  // namespace kestrowan::ai
