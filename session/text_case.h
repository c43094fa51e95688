#pragma once
#include <string>
#include <string_view>

namespace kestrowan::session {

// Lower case by Unicode's simple case mapping (not only ASCII); invalid UTF-8 bytes are kept.
std::string lowerText(std::string_view text);

// The sign-in identifier as the server receives it: trimmed, and lower-cased when it holds "@".
std::string normalizedIdentifier(std::string_view identifier);

}  // namespace kestrowan::session
