/*
 * Judges whether a PDF was written to its end by two marks: "%PDF-" at the very start and "%%EOF"
 * within the last 1,024 bytes. Bytes in memory and a file on disk go through the same check, and
 * for a file only those two pieces are read. Nothing between them is parsed.
 */
#include "documents/complete_pdf.h"

#include <fstream>
#include <string>

namespace kestrowan::documents {
namespace {

// A writer may put a few bytes (line ends, padding) after the mark.
constexpr size_t kTailBytes = 1024;

bool headAndTailAreWhole(std::string_view head, std::string_view tail) {
  return head.substr(0, 5) == "%PDF-" && tail.find("%%EOF") != std::string_view::npos;
}

}  // namespace

bool isCompletePdf(std::string_view bytes) {
  const std::string_view tail = bytes.size() > kTailBytes ? bytes.substr(bytes.size() - kTailBytes) : bytes;
  return headAndTailAreWhole(bytes, tail);
}

bool isCompletePdfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  // The two marks take five bytes each, so a shorter file cannot hold both; a failed tellg gives
  // -1 and ends here too.
  if (size < 10) return false;
  std::string head(5, '\0');
  in.seekg(0);
  if (!in.read(head.data(), 5)) return false;
  // A 3,000-byte file is read from 1,976 on; one shorter than the tail is read whole, which keeps
  // the seek from going below 0.
  const std::streamoff tail_size = std::min<std::streamoff>(size, kTailBytes);
  std::string tail(static_cast<size_t>(tail_size), '\0');
  in.seekg(size - tail_size);
  if (!in.read(tail.data(), tail_size)) return false;
  return headAndTailAreWhole(head, tail);
}

}  // namespace kestrowan::documents
