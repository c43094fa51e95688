/*
 * Cuts UTF-8 text into words by walking it character by character; runs of white space yield no
 * empty words.
 */
#include "knowledge/text_fields.h"

#include "base/utf8_text.h"

namespace kestrowan::knowledge {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(std::move(cur));
    cur.clear();
  };
  while (i < text.size()) {
    const unsigned char c = text[i];
    if (isAsciiSpace(static_cast<char>(c))) {
      flush();
      ++i;
      continue;
    }
    // The lead byte gives the length: 0xEA has 0xE in its upper half and starts three bytes. A
    // stray continuation byte counts as one and stays in the word.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A character cut off by the end of the text is taken byte by byte, never read past the end.
    if (i + len > text.size()) len = 1;
    const std::string ch(text.substr(i, len));
    if (len > 1 && base::trimSpace(ch).empty()) {
      flush();
    } else {
      cur += ch;
    }
    i += len;
  }
  flush();
  return out;
}

}  // namespace kestrowan::knowledge
