/*
 * Repairs the text to valid UTF-8 first, then copies it byte by byte between double quotes and
 * escapes what needs it.
 */
#include "knowledge/log_quote.h"

#include "base/utf8_text.h"

namespace kestrowan::knowledge {

std::string quoteText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = base::toValidUtf8(text);
  std::string out = "\"";
  for (const char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes from 0x80 up pass through, so Korean letters stay readable; 0x1b becomes \x1b, one
        // hex digit for each half.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace kestrowan::knowledge
