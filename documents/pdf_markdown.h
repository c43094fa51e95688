#pragma once
// Markdown of a PDF for the knowledge base: each page's words in reading order (lines from top
// to bottom, words from left to right), lines joined into paragraphs, and lines set clearly
// larger than the body text as headings of up to three levels by their size.
#include <optional>
#include <string>

namespace kestrowan::documents {

// nullopt when the bytes are no PDF that opens (damaged, encrypted).
std::optional<std::string> pdfMarkdown(const std::string& bytes);

}  // namespace kestrowan::documents
