#pragma once
// Text as XML 1.0 can hold it, for values put into a document's XML.
#include <string>
#include <string_view>

namespace kestrowan::hwp {

// Vertical tab and form feed (what word processors put on the clipboard for a manual line or
// page break) become LF; every other character XML 1.0 forbids is dropped: controls below
// U+0020 but tab, LF and CR, U+FFFE, U+FFFF, lone surrogates and bytes that are not UTF-8.
std::string xmlSafeText(std::string_view text);

}  // namespace kestrowan::hwp
