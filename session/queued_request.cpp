/*
 * Decides from the text alone whether a queued request may be sent: the method by exact,
 * case-sensitive match, the path by prefix, then bytes, then segments.
 */
#include "session/queued_request.h"

#include <algorithm>
#include <string>

#include "base/utf8_text.h"

namespace kestrowan::session {
namespace {

// The segment with "%2e"/"%2E" read as ".", which is how servers and clients treat it.
std::string decodedDots(std::string_view segment) {
  std::string out;
  for (size_t i = 0; i < segment.size(); ++i) {
    // "%2E." comes out as ".."; a cut-off "%2" at the end is copied as it stands.
    if (segment[i] == '%' && i + 3 <= segment.size() && base::toLowerAscii(segment.substr(i, 3)) == "%2e") {
      out += '.';
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

}  // namespace

bool isQueueableMethod(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "DELETE";
}

bool isQueueablePath(std::string_view path) {
  if (path.substr(0, 5) != "/api/") return false;
  for (const char c : path) {
    // Where char is signed, UTF-8 bytes above 0x7f would compare as negative and be refused
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '\\' || c == '#') return false;
  }
  const std::string_view route = path.substr(0, path.find('?'));
  size_t start = 1;
  while (start <= route.size()) {
    const size_t end = std::min(route.find('/', start), route.size());
    // For "/api/a/../b?x=.." the segments are "api", "a" and "..", which refuses it; dots in the
    // query are not looked at.
    const std::string segment = decodedDots(route.substr(start, end - start));
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kestrowan::session
