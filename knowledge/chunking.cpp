/*
 * Turns a document's Markdown into numbered chunks in one pass. splitMarkdownChunks asks
 * splitSections for headed bodies; that flattens tables first through cleanMarkdownTablesForIndex,
 * then gathers lines until a heading closes the section. A body within the limit becomes one chunk
 * as it stands; a longer one is packed line by line, with the end of one buffer carried into the
 * next chunk. Limits count code points, while simpleHash works on raw bytes.
 */
#include "knowledge/chunking.h"

#include <re2/re2.h>

#include <cstdint>
#include <cstdio>

#include "base/utf8_text.h"

namespace kestrowan::knowledge {
namespace {

// A buffer below this size is not closed even when the next line overflows it, so a 49-rune buffer
// followed by a 500-rune line gives one chunk of 550.
constexpr size_t kMinChunkRunes = 50;
constexpr size_t kHashBytes = 3000;

// The views point into `text`, which must outlive them. Empty input gives one empty line, and a
// final newline gives an empty last one.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The last `n` code points of `text` (all of it when shorter).
std::string lastRunes(const std::string& text, size_t n) {
  const size_t total = base::runeCount(text);
  if (total <= n) return text;
  // The head's byte length marks where the tail starts, so the cut never falls inside a multi-byte
  // character.
  const std::string head = base::truncateRunes(text, total - n);
  return text.substr(head.size());
}

// A blank between the carried tail and the buffer, so the tail's last word and the buffer's
// first stay two words for full-text search.
std::string withTail(const std::string& tail, const std::string& buffer) {
  return base::trimSpace(tail.empty() ? buffer : tail + ' ' + buffer);
}

struct section {
  std::string heading;
  std::string body;
};

std::vector<section> splitSections(std::string_view content, std::string_view docTitle) {
  std::vector<section> sections;
  std::string path(docTitle);
  std::vector<std::string> stack;
  std::vector<std::string> gathered;
  // Must run before `path` changes, since the gathered lines belong to the heading above them. A
  // heading with a blank body yields no section.
  auto flush = [&] {
    std::string body = base::trimSpace(join(gathered, "\n"));
    if (!body.empty()) sections.push_back({path, std::move(body)});
    gathered.clear();
  };
  const std::string flat = cleanMarkdownTablesForIndex(content);
  for (const std::string_view line : splitLines(flat)) {
    if (startsWith(line, "### ")) {
      flush();
      // Level 3 headings are never put on the stack, so a following "###" replaces its sibling
      // instead of nesting under it.
      std::vector<std::string> parts(stack.begin(), stack.begin() + std::min<size_t>(stack.size(), 2));
      parts.emplace_back(line.substr(4));
      path = join(parts, " > ");
    } else if (startsWith(line, "## ")) {
      flush();
      std::string heading(line.substr(3));
      // Without a level 1 heading, the first "##" takes the top place: B, C, D give "B", "B > C",
      // "B > D".
      if (stack.size() >= 2) {
        stack[1] = std::move(heading);
      } else {
        stack.push_back(std::move(heading));
      }
      path = join(stack, " > ");
    } else if (startsWith(line, "# ")) {
      flush();
      stack = {std::string(line.substr(2))};
      path = stack.front();
    } else {
      gathered.emplace_back(line);
    }
  }
  flush();
  return sections;
}

}  // namespace

std::string cleanMarkdownTablesForIndex(std::string_view content) {
  static const RE2 kSeparatorRow(R"(^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$)");
  std::vector<std::string> kept;
  for (const std::string_view line : splitLines(content)) {
    const std::string trimmed = base::trimSpace(line);
    if (RE2::FullMatch(trimmed, kSeparatorRow)) continue;
    if (trimmed.find('|') == std::string::npos) {
      kept.emplace_back(line);
      continue;
    }
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
      const size_t bar = trimmed.find('|', start);
      std::string cell = base::trimSpace(std::string_view(trimmed).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      // Blank cells are dropped, so "| a | | b |" becomes "a  b" and column positions are not
      // kept.
      if (!cell.empty()) cells.push_back(std::move(cell));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (!cells.empty()) kept.push_back(join(cells, "  "));
  }
  return join(kept, "\n");
}

std::vector<chunkResult> splitMarkdownChunks(std::string_view content, std::string_view docTitle, size_t maxLen,
                                             size_t overlap) {
  std::vector<chunkResult> chunks;
  int next = 0;
  for (const section& s : splitSections(content, docTitle)) {
    const std::string prefix = "[" + s.heading + "]\n";
    auto emit = [&](std::string body) {
      chunks.push_back({prefix + body, body, s.heading, next++});
    };
    // A short section is a chunk too: the end of a notice (whom to ask, by when) is often short.
    if (base::runeCount(s.body) <= maxLen) {
      emit(s.body);
      continue;
    }
    std::string buffer;
    std::string tail;
    for (const std::string_view raw : splitLines(s.body)) {
      std::string line = base::trimSpace(raw);
      if (line.empty()) continue;
      const size_t buffer_runes = base::runeCount(buffer);
      // Neither the tail nor the joining blank is counted, so a chunk can pass maxLen by about the
      // overlap. With 120-rune lines and a limit of 400, the fourth line closes a buffer of 362.
      if (buffer_runes + base::runeCount(line) > maxLen && buffer_runes >= kMinChunkRunes) {
        emit(withTail(tail, buffer));
        tail = lastRunes(buffer, overlap);
        buffer = std::move(line);
      } else {
        if (!buffer.empty()) buffer += ' ';
        buffer += line;
      }
    }
    // Whatever is left, however short, ends the section with the carried tail in front.
    if (!base::trimSpace(buffer).empty()) emit(withTail(tail, buffer));
  }
  return chunks;
}

std::string simpleHash(std::string_view text) {
  uint32_t h = 0;
  // Texts differing only past this point hash alike; storedRowsMatch therefore compares the chunk
  // texts as well.
  const size_t n = std::min(text.size(), kHashBytes);
  // Unsigned arithmetic wraps by definition, and the cast keeps bytes above 127 from turning
  // negative where char is signed.
  for (size_t i = 0; i < n; ++i) h = h * 31u + static_cast<unsigned char>(text[i]);
  char out[9];
  std::snprintf(out, sizeof out, "%08x", h);
  return out;
}

}  // namespace kestrowan::knowledge
