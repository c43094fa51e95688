/*
 * Turns the raw bytes of an HTTP/1.x request into a checked head and a decision on how its body is
 * delimited. The steps build on each other: findHeadEnd tells whether a buffer holds a complete
 * head, parseRequestHead turns those bytes into a RequestHead, bodyFraming reads its headers, and
 * parseChunkSize decodes the size lines of a chunked body. Every function works only on its
 * arguments and keeps no state between calls. Parsing copies what it keeps into strings, so a
 * RequestHead does not depend on the buffer it came from.
 */
#include "bridge/http_head.h"

#include <algorithm>

namespace kestrowan::bridge {
namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The view ends before the literal's terminating NUL, so a NUL byte is not a token character.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// ASCII only, as HTTP's names and tokens are; no locale is asked for each byte.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Returns a view into the same bytes, so the result lives only as long as the input's storage;
// all-blank input gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Gives -1 for anything but a hex digit, which callers must rule out before using the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works in one pass, so decoded output is never decoded again: "%2541" becomes "%41". A '%'
// without two hex digits after it is kept as it stands.
std::string percentDecode(std::string_view s, bool plus_is_blank) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else if (plus_is_blank && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits off one line (without its CR LF or LF); false when no line end is left.
bool nextLine(std::string_view& rest, std::string_view& line) {
  const size_t lf = rest.find('\n');
  if (lf == std::string_view::npos) return false;
  line = rest.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  rest.remove_prefix(lf + 1);
  return true;
}

}  // namespace

// The name must already be in lower case, as parseRequestHead stores it. The first match wins, and
// the pointer reaches into this head's own list; nullptr means the field is absent.
const std::string* RequestHead::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return &value;
  }
  return nullptr;
}

// HTTP/1.0 closes unless the client asks for keep-alive, while 1.1 stays open unless it says
// close. Searching within the value also finds the word in a list such as "keep-alive, Upgrade".
bool RequestHead::keepAlive() const {
  const std::string* connection = header("connection");
  const std::string value = connection ? lower(*connection) : std::string();
  if (minor_version == 0) return value.find("keep-alive") != std::string::npos;
  return value.find("close") == std::string::npos;
}

// Returns the offset just past the blank line, or 0 while the head is incomplete. For "GET /
// HTTP/1.1\r\n\r\n" the first LF is at 15, so the result is 18. Leading line ends are skipped
// first, or a stray blank line before the request would pass for the end of the head; they still
// count in the offset.
size_t findHeadEnd(std::string_view buffer) {
  size_t start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
  for (size_t lf = buffer.find('\n', start); lf != std::string_view::npos; lf = buffer.find('\n', lf + 1)) {
    if (lf + 1 < buffer.size() && buffer[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < buffer.size() && buffer[lf + 1] == '\r' && buffer[lf + 2] == '\n') return lf + 3;
  }
  return 0;
}

std::optional<RequestHead> parseRequestHead(std::string_view head) {
  std::string_view rest = head;
  std::string_view line;
  // Skips the same leading blank lines that findHeadEnd passes over.
  do {
    if (!nextLine(rest, line)) return std::nullopt;
  } while (line.empty());

  RequestHead out;
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces are allowed, so the three parts cannot be cut in more than one way.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), isTokenChar)) return std::nullopt;
  if (version == "HTTP/1.1") {
    out.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    out.minor_version = 0;
  } else {
    return std::nullopt;
  }
  // Origin form only: the bridge is never a proxy.
  if (target.empty() || target.front() != '/') return std::nullopt;
  // The unsigned parameter matters: with a signed char, bytes from 0x80 up would be negative and
  // count as control characters.
  if (std::any_of(target.begin(), target.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  out.method = std::string(method);
  out.target = std::string(target);
  const size_t question = target.find('?');
  // The target is split at '?' before decoding, so an encoded "%3F" stays part of the path. The
  // query is kept raw for queryParam to split.
  out.path = percentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));

  while (nextLine(rest, line) && !line.empty()) {
    const size_t colon = line.find(':');
    // No name, a blank before the colon or a folded continuation line: not a field we can trust.
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return std::nullopt;
    const std::string_view value = trim(line.substr(colon + 1));
    // nextLine drops only one CR before the LF, so another CR can still be inside the value here.
    if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c == 0 || c == '\r' || c == '\n'; })) {
      return std::nullopt;
    }
    std::string field = lower(name);
    // Two hosts (or origins) leave it open which one the guard checked and which one a later
    // reader trusts: HTTP/1.1 answers such a request 400.
    if ((field == "host" || field == "origin") && out.header(field)) return std::nullopt;
    out.headers.emplace_back(std::move(field), std::string(value));
  }
  return out;
}

// Pairs are split before decoding, so "a=1&b=x%26y" gives "x&y" for b. The first match wins; a
// name without '=' gives an empty string, which differs from the nullopt of a missing name.
std::optional<std::string> queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq), true) == name) {
      return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Yields either a framing with status 0 or no framing with the HTTP status to answer. The cap is
// applied only to a declared length; a chunked body's size is unknown here, so whoever reads the
// chunks has to count them against the cap.
FramingOutcome bodyFraming(const RequestHead& head, uint64_t cap) {
  const std::string* length = nullptr;
  const std::string* coding = nullptr;
  for (const auto& [name, value] : head.headers) {
    if (name == "content-length") {
      // Two lengths that differ leave the body's end in doubt.
      if (length && *length != value) return {std::nullopt, 400};
      length = &value;
    } else if (name == "transfer-encoding") {
      if (coding) return {std::nullopt, 501};
      coding = &value;
    }
  }
  if (coding) {
    // Both framings at once is how requests are smuggled past a reader that picks the other one.
    if (length) return {std::nullopt, 400};
    if (lower(*coding) != "chunked") return {std::nullopt, 501};
    return {BodyFraming{BodyFraming::Kind::kChunked, 0}, 0};
  }
  if (!length) return {BodyFraming{}, 0};
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull cannot
  // throw. Signs and blanks, which stoull would accept, are refused by the digit check.
  if (length->empty() || length->size() > 19 ||
      !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {std::nullopt, 400};
  }
  const uint64_t n = std::stoull(*length);
  if (n > cap) return {std::nullopt, 413};
  // A declared length of zero is reported the same way as no length at all.
  if (n == 0) return {BodyFraming{}, 0};
  return {BodyFraming{BodyFraming::Kind::kLength, n}, 0};
}

// Reads the hex size and ignores any extension after ';', so "3;ext=1" gives 3 and "4000001" gives
// 67108865. Sixteen hex digits fill exactly 64 bits, so the sum cannot overflow, but a caller
// adding sizes together must guard its own total.
std::optional<uint64_t> parseChunkSize(std::string_view line) {
  const std::string_view digits = trim(line.substr(0, line.find(';')));
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    const int v = hexValue(c);
    if (v < 0) return std::nullopt;
    n = n * 16 + static_cast<uint64_t>(v);
  }
  return n;
}

}  // namespace kestrowan::bridge
