/*
 * Encodes a text as one path segment, or refuses it.
 */
#include "records/path_segment.h"

#include "base/percent_encode.h"

namespace kestrowan::records {

std::optional<std::string> encodePathSegment(std::string_view text) {
  // Encoding leaves dots unchanged, so "." and ".." must be caught first.
  if (text.empty() || text == "." || text == "..") return std::nullopt;
  return base::percentEncodeUnreserved(text);
}

}  // namespace kestrowan::records
