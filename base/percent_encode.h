#pragma once
#include <string>
#include <string_view>

namespace kestrowan::base {

// Every byte outside A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hexadecimal
// digits, so the text stays one path segment (dot segments are the caller's to handle).
std::string percentEncodeUnreserved(std::string_view text);

}  // namespace kestrowan::base
