#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::records {

// One path segment of a server address: every byte outside A-Z, a-z, 0-9, "-", ".", "_" and "~"
// is percent-encoded, so the text can never add a segment, a query or a fragment. An empty text,
// "." and ".." would still name another resource and give nullopt.
std::optional<std::string> encodePathSegment(std::string_view text);

}  // namespace kestrowan::records
