/*
 * Tries the encodings in a fixed order and returns UTF-8. A byte-order mark decides at once;
 * without one the bytes are kept if they are valid UTF-8, else converted from CP949. When that
 * fails too they are returned unchanged, so decoding never reports an error and its result may not
 * be valid UTF-8.
 */
#include "documents/hwp_convert_text.h"

#include <iconv.h>

#include <cerrno>

#include "base/utf8_text.h"

namespace kestrowan::documents {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Little-endian units; a last odd byte is ignored and an unpaired surrogate becomes U+FFFD.
std::string fromUtf16le(std::string_view bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // Each half carries 10 bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
      // the low half is then skipped so that it is not read as a lone surrogate.
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

// Closes the converter on every return. iconv_open signals failure with -1, not null, and that
// value must not be closed.
struct IconvCloser {
  iconv_t cd;
  ~IconvCloser() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// EUC-KR through CP949, its superset, which also holds the extended Hangul that files saved
// in the Windows code page carry.
bool fromEucKr(std::string_view bytes, std::string& out) {
  IconvCloser conv{iconv_open("UTF-8", "CP949")};
  if (conv.cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Three output bytes for each input byte are enough, as a two-byte Hangul becomes three. For 8C
  // 63 the buffer is 10 bytes, 7 stay unused, and the resize below leaves 3.
  std::string result(bytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* dst = result.data();
  size_t out_left = result.size();
  // An invalid or cut-off sequence ends here with `out` untouched, so no half-converted text is
  // returned.
  if (iconv(conv.cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) return false;
  result.resize(result.size() - out_left);
  out = std::move(result);
  return true;
}

}  // namespace

std::string decodeHwpText(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return fromUtf16le(bytes.substr(2));
  // This must precede the validity check: the mark is itself valid UTF-8 and would be left at the
  // start of the text.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (base::isValidUtf8(bytes)) return std::string(bytes);
  std::string decoded;
  if (fromEucKr(bytes, decoded)) return decoded;
  return std::string(bytes);
}

}  // namespace kestrowan::documents
