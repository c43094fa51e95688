/*
 * Lower-cases UTF-8 text one code point at a time through the C library, and uses that to
 * normalise sign-in identifiers.
 */
#include "session/text_case.h"

#include <locale.h>
#include <utf8.h>
#include <wctype.h>

#include <cstdint>
#include <iterator>

#include "base/utf8_text.h"

namespace kestrowan::session {
namespace {

// The C library's UTF-8 locale carries the full Unicode case table; made once, never freed.
locale_t utf8Locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::string lowerText(std::string_view text) {
  const locale_t loc = utf8Locale();
  // If the locale can't be made, only ASCII letters are lowered.
  if (loc == static_cast<locale_t>(nullptr)) return base::toLowerAscii(text);
  std::string out;
  out.reserve(text.size());
  auto it = text.begin();
  while (it != text.end()) {
    // Decoding moves a copy, so after an error the original position still marks the bad byte,
    // which is copied as it is before decoding resumes one byte on.
    auto probe = it;
    try {
      const uint32_t cp = utf8::next(probe, text.end());
      const auto lowered = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), loc));
      utf8::append(lowered, std::back_inserter(out));
      it = probe;
    } catch (const utf8::exception&) {
      out += *it;
      ++it;
    }
  }
  return out;
}

std::string normalizedIdentifier(std::string_view identifier) {
  std::string trimmed = base::trimSpace(identifier);
  if (trimmed.find('@') != std::string::npos) return lowerText(trimmed);
  return trimmed;
}

}  // namespace kestrowan::session
