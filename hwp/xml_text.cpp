#include "hwp/xml_text.h"

#include <utf8.h>

namespace kestrowan::hwp {

std::string xmlSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (auto it = text.begin(); it != text.end();) {
    const auto start = it;
    char32_t cp;
    try {
      cp = utf8::next(it, text.end());
    } catch (const utf8::exception&) {
      // Not UTF-8 (stray, cut or overlong bytes, surrogates): the byte is dropped.
      it = start + 1;
      continue;
    }
    if (cp == 0x0B || cp == 0x0C) {
      out += '\n';
    } else if ((cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xFFFE && cp != 0xFFFF) {
      out.append(start, it);
    }
  }
  return out;
}

}  // namespace kestrowan::hwp
