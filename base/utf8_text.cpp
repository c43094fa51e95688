/*
 * Handles UTF-8 text by code point while tolerating broken bytes. Repairing, counting, truncating
 * and trimming walk the text through one decoder that steps over a single byte when a sequence is
 * invalid, so they agree on what counts as one character. Lower-casing and the search built on it
 * work on bytes and change ASCII letters only.
 */
#include "base/utf8_text.h"

#include <utf8.h>

#include <algorithm>
#include <cstdint>

namespace kestrowan::base {
namespace {

bool isUnicodeSpace(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range ends before U+200B, the zero-width space, which is therefore kept by trimming.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decodes one code point at `it`; on an invalid sequence consumes one byte and returns false.
bool nextRune(std::string_view::const_iterator& it, std::string_view::const_iterator end, uint32_t& cp) {
  // Decoding moves a copy, so a failure advances `it` by exactly one byte; callers rely on that
  // progress to end their loops.
  auto probe = it;
  try {
    cp = utf8::next(probe, end);
    it = probe;
    return true;
  } catch (const utf8::exception&) {
    ++it;
    cp = 0xFFFD;
    return false;
  }
}

}  // namespace

bool isValidUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

std::string toValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto it = text.begin();
  while (it != text.end()) {
    auto start = it;
    uint32_t cp;
    if (nextRune(it, text.end(), cp)) {
      out.append(start, it);
    } else {
      // Three bytes stand in for one, so the result can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

size_t runeCount(std::string_view text) {
  size_t n = 0;
  auto it = text.begin();
  uint32_t cp;
  while (it != text.end()) {
    nextRune(it, text.end(), cp);
    ++n;
  }
  return n;
}

std::string truncateRunes(std::string_view text, size_t max_runes) {
  auto it = text.begin();
  uint32_t cp;
  // Broken bytes use up the limit one each and are copied as they are; the result is valid only if
  // the input was.
  for (size_t n = 0; n < max_runes && it != text.end(); ++n) nextRune(it, text.end(), cp);
  return std::string(text.begin(), it);
}

// One forward pass keeps the start of the first non-blank and the end of the latest one: " a b "
// gives 1 and 4, hence "a b". `first` at the end means none was found. Broken bytes decode as
// U+FFFD, so they count as text.
std::string trimSpace(std::string_view text) {
  auto it = text.begin();
  auto first = text.end();
  auto last = text.begin();
  while (it != text.end()) {
    auto start = it;
    uint32_t cp;
    nextRune(it, text.end(), cp);
    if (!isUnicodeSpace(cp)) {
      if (first == text.end()) first = start;
      last = it;
    }
  }
  if (first == text.end()) return {};
  return std::string(first, last);
}

// Bytes of multi-byte characters are 0x80 or above, outside A to Z, so they pass through intact.
std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c); });
  return out;
}

// An empty needle is found in any text.
bool containsFold(std::string_view haystack, std::string_view needle) {
  return toLowerAscii(haystack).find(toLowerAscii(needle)) != std::string::npos;
}

}  // namespace kestrowan::base
