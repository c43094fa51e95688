#include "ai/json_object_stream.h"

#include "ai/json_reply.h"

namespace kestrowan::ai {
namespace {

size_t firstNonBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n"); }

}  // namespace

JsonObjectStream::Next JsonObjectStream::next(base::Json& out) {
  if (!error_.empty()) return Next::kBroken;
  const size_t begin = firstNonBlank(buffer_);
  if (begin == std::string::npos) {
    buffer_.clear();
    return Next::kNeedMore;
  }
  if (buffer_[begin] != '{') {
    error_ = "reply is not a JSON object";
    return Next::kBroken;
  }
  const size_t end = jsonObjectEnd(buffer_, begin);
  if (end == std::string::npos) return Next::kNeedMore;
  auto read = readFirstJsonObject(std::string_view(buffer_).substr(begin, end - begin));
  buffer_.erase(0, end);
  if (!read.object) {
    error_ = read.error.empty() ? "reply is not a JSON object" : read.error;
    return Next::kBroken;
  }
  out = std::move(*read.object);
  return Next::kObject;
}

bool JsonObjectStream::finish() {
  if (!error_.empty()) return false;
  if (firstNonBlank(buffer_) == std::string::npos) return true;
  error_ = "unexpected end of JSON input";
  return false;
}

}  // namespace kestrowan::ai
