#include "ai/stream_restorer.h"

#include <utility>

namespace kestrowan::ai {

StreamRestorer NewStreamRestorer(RestoreMap restore_map) { return StreamRestorer(std::move(restore_map)); }

std::string StreamRestorer::Feed(std::string_view piece) {
  buffer_.append(piece);
  std::string out;
  for (;;) {
    const size_t open = buffer_.find('[');
    if (open == std::string::npos) break;
    out.append(buffer_, 0, open);
    buffer_.erase(0, open);

    const size_t close = buffer_.find(']');
    // A stray "[" before the one that may open a placeholder ("[[학생1]"): let it go, so the
    // placeholder is tested on its own.
    if (const size_t later = buffer_.find('[', 1); later != std::string::npos && later < close) {
      out.append(buffer_, 0, later);
      buffer_.erase(0, later);
      continue;
    }
    if (close == std::string::npos) {
      if (buffer_.size() <= kRestorerHoldLimit) return out;
      out += '[';
      buffer_.erase(0, 1);
      continue;
    }
    // The candidate holds exactly one "[" and ends at its "]": it is a placeholder of the map,
    // or it passes unchanged.
    out += restorePrompt(std::string_view(buffer_).substr(0, close + 1), restore_map_);
    buffer_.erase(0, close + 1);
  }
  out += buffer_;
  buffer_.clear();
  return out;
}

std::string StreamRestorer::Flush() { return std::exchange(buffer_, std::string()); }

}  // namespace kestrowan::ai
