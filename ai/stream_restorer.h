#pragma once
// Names put back into a streamed answer piece by piece. A piece boundary can cut a placeholder
// in two, so the start of one ("[", "[학생", "[학생1") is held back until its closing bracket
// arrives or it has grown too long to be one.
#include <string>
#include <string_view>

#include "ai/name_masking.h"

namespace kestrowan::ai {

// Bytes of UTF-8 held after an unclosed "["; any placeholder fits well inside.
inline constexpr size_t kRestorerHoldLimit = 30;

class StreamRestorer {
 public:
  // An empty map restores nothing but holds unclosed brackets all the same.
  explicit StreamRestorer(RestoreMap restore_map = {}) : restore_map_(std::move(restore_map)) {}

  // The text that may be shown now (possibly empty).
  std::string Feed(std::string_view piece);
  // Whatever is still held; the buffer is emptied.
  std::string Flush();

 private:
  RestoreMap restore_map_;
  std::string buffer_;
};

StreamRestorer NewStreamRestorer(RestoreMap restore_map);

}  // namespace kestrowan::ai
