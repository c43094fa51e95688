/*
 * Filters text down to the characters XML 1.0 allows: it walks the input one UTF-8 sequence at a
 * time, drops bytes that form none, turns vertical tab and form feed into newlines, and copies the
 * other permitted characters byte for byte.
 */
#include "platform/xml_text.h"

#include <cstdint>

namespace kestrowan::platform {
namespace {

// Length of the well-formed UTF-8 sequence at `i` (surrogates and overlongs are not), or 0.
size_t sequenceLength(std::string_view s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t n;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Some overlongs pass the lead-byte ranges: E0 80 80 decodes to 0, which is below 0x800, and is
  // refused here.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

}  // namespace

std::string xmlSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t n = sequenceLength(text, i, cp);
    if (n == 0) {
      // Skips one byte only, so a valid character right after a broken lead byte is still kept.
      ++i;
      continue;
    }
    if (cp == 0x0B || cp == 0x0C) {
      out += '\n';
    } else if ((cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xFFFE && cp != 0xFFFF) {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace kestrowan::platform
