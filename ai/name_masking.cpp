/*
 * Replaces student names in texts with numbered placeholders and puts them back later. Each text
 * is held as a run of segments, and once a name becomes a placeholder segment no later name is
 * searched for in it. Names are tried longest first, and all texts share one numbering, so a name
 * has the same placeholder in each of them. The restore map that masking returns is what
 * restorePrompt needs to undo it, even when the text comes back with blanks inside the brackets.
 */
#include "ai/name_masking.h"

#include <utility>

#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

constexpr std::string_view kPlaceholderWord = "학생";
// More digits than any class has students; keeps a stray long number from overflowing.
constexpr size_t kMaxPlaceholderDigits = 6;

// The flag marks text that is finished: searching and splitting pass over placeholder segments, so
// a name such as "학생" cannot match inside "[학생1]".
struct Segment {
  std::string text;
  bool placeholder = false;
};

using Segments = std::vector<Segment>;

bool containsInLiterals(const Segments& segments, const std::string& name) {
  for (const auto& s : segments) {
    if (!s.placeholder && s.text.find(name) != std::string::npos) return true;
  }
  return false;
}

// Splits every literal segment at the name's occurrences, putting the placeholder between.
Segments replaceInLiterals(Segments segments, const std::string& name, const std::string& placeholder) {
  Segments out;
  out.reserve(segments.size() + 4);
  for (auto& s : segments) {
    if (s.placeholder || s.text.find(name) == std::string::npos) {
      out.push_back(std::move(s));
      continue;
    }
    size_t from = 0;
    size_t hit;
    // For the name "AB" in "xAByAB" this yields "x", a placeholder, "y", a placeholder. The two
    // size checks keep empty literals out when a name touches an edge or another name.
    while ((hit = s.text.find(name, from)) != std::string::npos) {
      if (hit > from) out.push_back({s.text.substr(from, hit - from), false});
      out.push_back({placeholder, true});
      from = hit + name.size();
    }
    if (from < s.text.size()) out.push_back({s.text.substr(from), false});
  }
  return out;
}

std::string join(const Segments& segments) {
  size_t size = 0;
  for (const auto& s : segments) size += s.text.size();
  std::string out;
  out.reserve(size);
  for (const auto& s : segments) out += s.text;
  return out;
}

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Reads a placeholder starting at the '[' at `pos`: "[" blanks "학생" blanks digits blanks "]".
// Returns its canonical form and its length, or an empty form when there is none.
std::pair<std::string, size_t> readPlaceholder(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  auto skipBlanks = [&] {
    while (i < text.size() && isAsciiBlank(text[i])) ++i;
  };
  skipBlanks();
  // The position is at most the text's length, where substr gives an empty view instead of
  // throwing, so a "[" at the very end just fails to match.
  if (text.substr(i, kPlaceholderWord.size()) != kPlaceholderWord) return {"", 0};
  i += kPlaceholderWord.size();
  skipBlanks();
  const size_t digits_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const size_t digits = i - digits_begin;
  // A longer number is treated as ordinary text, not cut to six digits.
  if (digits == 0 || digits > kMaxPlaceholderDigits) return {"", 0};
  const std::string_view number = text.substr(digits_begin, digits);
  skipBlanks();
  if (i >= text.size() || text[i] != ']') return {"", 0};
  // Digits are kept as written: "[ 학생 1 ]" becomes "[학생1]", but "[학생01]" keeps its zero and will
  // not match the map. The length counts from the bracket, blanks included.
  return {"[" + std::string(kPlaceholderWord) + std::string(number) + "]", i + 1 - pos};
}

}  // namespace

std::string placeholderFor(int number) { return "[" + std::string(kPlaceholderWord) + std::to_string(number) + "]"; }

// Longest first by characters, not bytes. Without this order "AB" would be replaced inside "ABC"
// and leave a stray "C". Equal lengths may change places: "a", "b", "cc" ends as "cc", "b", "a",
// so numbers need not follow the caller's order.
void sortNames(std::vector<std::string>& names) {
  std::vector<size_t> lengths;
  lengths.reserve(names.size());
  for (const auto& n : names) lengths.push_back(base::runeCount(n));
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      if (lengths[i] < lengths[j]) {
        std::swap(names[i], names[j]);
        std::swap(lengths[i], lengths[j]);
      }
    }
  }
}

MaskedTexts maskTexts(std::vector<std::string> texts, std::vector<std::string> names) {
  std::vector<Segments> segmented;
  segmented.reserve(texts.size());
  for (auto& t : texts) segmented.push_back(Segments{Segment{std::move(t), false}});

  sortNames(names);
  MaskedTexts out;
  int counter = 1;
  for (const auto& name : names) {
    // An empty name is found everywhere and would never move the split loop forward.
    if (name.empty()) continue;
    bool found = false;
    for (const auto& segs : segmented) {
      if (containsInLiterals(segs, name)) {
        found = true;
        break;
      }
    }
    // Names that do not occur use up no number. A repeated name also ends here, as its first turn
    // left no occurrence in the literals.
    if (!found) continue;
    const std::string placeholder = placeholderFor(counter++);
    // With "ABC met AB" and both names, "ABC" goes first and the result is "[학생1] met [학생2]".
    for (auto& segs : segmented) segs = replaceInLiterals(std::move(segs), name, placeholder);
    out.restore_map.emplace(placeholder, name);
  }
  out.texts.reserve(segmented.size());
  for (const auto& segs : segmented) out.texts.push_back(join(segs));
  return out;
}

MaskedText maskPrompt(std::string_view prompt, std::vector<std::string> names) {
  auto masked = maskTexts({std::string(prompt)}, std::move(names));
  // One text in gives one text out, so front() exists even for an empty prompt.
  return {std::move(masked.texts.front()), std::move(masked.restore_map)};
}

std::string restorePrompt(std::string_view text, const RestoreMap& restore_map) {
  if (restore_map.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  size_t open;
  while ((open = text.find('[', from)) != std::string_view::npos) {
    out.append(text.substr(from, open - from));
    const auto [canonical, length] = readPlaceholder(text, open);
    if (length > 0) {
      // The lookup uses the canonical form, while the skip below uses the length found in the
      // text.
      if (const auto it = restore_map.find(canonical); it != restore_map.end()) {
        out += it->second;
        from = open + length;
        continue;
      }
    }
    // Not a known placeholder: only the bracket is copied and the scan resumes right after it, so
    // "[[학생1]" still restores the inner one. Inserted names go to the output and are not scanned
    // again.
    out += '[';
    from = open + 1;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace kestrowan::ai
