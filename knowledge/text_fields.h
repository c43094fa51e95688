#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::knowledge {

// The ASCII blanks that separate words.
bool isAsciiSpace(char c);
// The words of a text split at white space (ASCII blanks and the Unicode space characters).
std::vector<std::string> splitFields(std::string_view text);

}  // namespace kestrowan::knowledge
