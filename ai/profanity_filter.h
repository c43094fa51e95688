#pragma once
// The fixed word filter every AI answer passes before the teacher sees it.
#include <string>
#include <string_view>

namespace kestrowan::ai {

inline constexpr const char* kProfanityReplacement = "***";

// Replaces every occurrence of each listed word, in the list's order, by "***" (literal,
// letter case ignored, inside longer words too). Never fails.
std::string cleanProfanity(std::string_view text);

}  // namespace kestrowan::ai
