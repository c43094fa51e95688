#pragma once
// Students' names are taken out of texts bound for a cloud model, each replaced by a numbered
// placeholder "[학생N]", and put back into the answer.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::ai {

// Placeholder -> name; one entry per placeholder used.
using RestoreMap = std::map<std::string, std::string>;

struct MaskedText {
  std::string text;
  RestoreMap restore_map;
};

struct MaskedTexts {
  std::vector<std::string> texts;
  RestoreMap restore_map;
};

// "[학생N]".
std::string placeholderFor(int number);

// Longer names first (by code points), by the exchange procedure: for each position i, every
// later name with more characters is swapped into i. Not stable among names of equal length.
void sortNames(std::vector<std::string>& names);

// Masks one text; see maskTexts.
MaskedText maskPrompt(std::string_view prompt, std::vector<std::string> names);

// Masks several texts that travel together (a caller's system text and its prompt) with one
// numbering. Only texts that carry the teacher's data are masked: the program's own fixed texts
// (the guardrail) are added after masking, unchanged. Names go longest first, each name found in
// any text gets the next number and is replaced everywhere (inside longer words too). Text already turned into a placeholder is never searched again, so
// a name cannot match inside a placeholder or across its edge.
MaskedTexts maskTexts(std::vector<std::string> texts, std::vector<std::string> names);

// Puts the names back: every placeholder of the map is replaced by its name. A placeholder the
// answer wrote with blanks inside the brackets ("[학생 1]", "[ 학생1 ]") counts as the same one.
// Bracketed text the map does not hold stays as it is.
std::string restorePrompt(std::string_view text, const RestoreMap& restore_map);

}  // namespace kestrowan::ai
