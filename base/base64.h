#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::base {

// Standard alphabet with '=' padding.
std::string base64Encode(std::string_view bytes);
// Strict: nullopt on a character outside the alphabet, a wrong length or bad padding.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace kestrowan::base
