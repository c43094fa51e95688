/*
 * Cuts a growing buffer into whole JSON objects, parsing a slice only once its closing bracket has
 * been found. The caller feeds bytes, calls next() until it stops giving objects, and calls
 * finish() when the body ends. An error is kept and ends the stream for good.
 */
#include "ai/json_object_stream.h"

namespace kestrowan::ai {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The read part goes once it is at least half the buffer, so each byte moves at most once more.
void JsonObjectStream::dropRead() {
  // With 100 bytes buffered, 49 read bytes stay and 50 are erased.
  if (read_ == 0 || read_ * 2 < buffer_.size()) return;
  buffer_.erase(0, read_);
  if (object_ != std::string::npos) {
    object_ -= read_;
    scan_at_ -= read_;
  }
  read_ = 0;
}

JsonObjectStream::Next JsonObjectStream::next(base::Json& out) {
  if (!error_.empty()) return Next::kBroken;
  if (object_ == std::string::npos) {
    while (read_ < buffer_.size() && isBlank(buffer_[read_])) {
      ++read_;
      ++scanned_;
    }
    if (read_ == buffer_.size()) {
      buffer_.clear();
      read_ = 0;
      return Next::kNeedMore;
    }
    if (buffer_[read_] != '{') {
      error_ = "reply is not a JSON object";
      return Next::kBroken;
    }
    object_ = scan_at_ = read_;
    scan_ = BracketScan{};
  }
  const size_t end = scan_.scan(buffer_, scan_at_);
  scanned_ += (end == std::string::npos ? buffer_.size() : end) - scan_at_;
  if (end == std::string::npos) {
    scan_at_ = buffer_.size();
    dropRead();
    return Next::kNeedMore;
  }
  auto read = readFirstJsonObject(std::string_view(buffer_).substr(object_, end - object_));
  // Cleared before dropRead(), which would otherwise subtract the new read_ from a smaller start
  // and wrap round.
  object_ = std::string::npos;
  read_ = end;
  dropRead();
  if (!read.object) {
    error_ = read.error.empty() ? "reply is not a JSON object" : read.error;
    return Next::kBroken;
  }
  out = std::move(*read.object);
  return Next::kObject;
}

bool JsonObjectStream::finish() {
  if (!error_.empty()) return false;
  if (object_ == std::string::npos && buffer_.find_first_not_of(" \t\r\n", read_) == std::string::npos) return true;
  error_ = "unexpected end of JSON input";
  return false;
}

}  // namespace kestrowan::ai
