#pragma once
// The text of a PDF held in memory, its pages apart by "\n".
#include <optional>
#include <string>

namespace kestrowan::documents {

// The text, or nullopt with the message (Korean, for the teacher) in `error`.
std::optional<std::string> pdfText(const std::string& bytes, std::string& error);

}  // namespace kestrowan::documents
