/*
 * Turns text into its percent-encoded form byte by byte, so each byte of a multi-byte UTF-8
 * character is escaped on its own.
 */
#include "base/percent_encode.h"

namespace kestrowan::base {

std::string percentEncodeUnreserved(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // With a signed char, byte 0xC3 would be negative and the shift would index before kHex;
    // unsigned it gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace kestrowan::base
