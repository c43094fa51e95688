#pragma once
// Cutting a document's Markdown into chunks that carry the path of headings they stand under,
// and the short content hash that tells whether a document changed. Pure functions, any thread.
#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::knowledge {

struct chunkResult {
  std::string text;            // "[" + heading path + "]\n" + body: what is indexed and embedded
  std::string displayText;     // the body alone
  std::string headingContext;  // the heading path
  int index = 0;               // running number within the document, from 0
};

// Markdown tables become plain lines of their cell texts joined by two blanks; separator rows go.
std::string cleanMarkdownTablesForIndex(std::string_view content);

// Sections by heading (at most three levels in a path), then chunks of at most about `maxLen`
// characters with `overlap` characters carried over between the chunks of a long section.
std::vector<chunkResult> splitMarkdownChunks(std::string_view content, std::string_view docTitle, size_t maxLen,
                                             size_t overlap);

// Eight lower-case hex digits of h = h*31 + byte over the first 3000 bytes.
std::string simpleHash(std::string_view text);

}  // namespace kestrowan::knowledge
