#pragma once
// A text in double quotes with quotes, backslashes and control characters escaped, so a name
// from a document or a model answer cannot break or forge a log line.
#include <string>
#include <string_view>

namespace kestrowan::knowledge {

std::string quoteText(std::string_view text);

}  // namespace kestrowan::knowledge
