#pragma once
#include <string>
#include <string_view>

namespace kestrowan::base {

bool isValidUtf8(std::string_view text);
// Replaces every invalid sequence with U+FFFD.
std::string toValidUtf8(std::string_view text);
// Number of code points (invalid bytes count one each).
size_t runeCount(std::string_view text);
// At most `max_runes` code points, never cutting a character in two.
std::string truncateRunes(std::string_view text, size_t max_runes);
// Removes leading and trailing Unicode white space (ASCII blanks, NBSP, ideographic space, ...).
std::string trimSpace(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool containsFold(std::string_view haystack, std::string_view needle);

}  // namespace kestrowan::base
