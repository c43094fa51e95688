#pragma once
// Whether a PDF file is whole: its header and its end-of-file mark. A printer that spools writes
// the trailer last, so a whole file needs no more waiting, however small it is.
#include <filesystem>
#include <string_view>

namespace kestrowan::documents {

bool isCompletePdf(std::string_view bytes);
// Reads only the head and the tail of the file.
bool isCompletePdfFile(const std::filesystem::path& path);

}  // namespace kestrowan::documents
