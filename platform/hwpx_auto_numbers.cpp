/*
 * Works out the text of each automatic number in one pass over the sections and then answers
 * lookups from a map. The constructor seeds one counter per kind from the header, lets section
 * start numbers and newNum elements set it anew, and renders each autoNum as it is met. Counts run
 * on from one section to the next, so the sections must be passed in reading order. The map is
 * keyed by pugixml's internal node address, so text() needs a node of the same document, still
 * loaded.
 */
#include "platform/hwpx_auto_numbers.h"

#include <utf8.h>

#include <array>
#include <cstdlib>

#include "platform/xml_names.h"

namespace kestrowan::platform {
namespace {

struct Kind {
  const char* num_type;    // as hp:autoNum names it
  const char* start_attr;  // as hh:beginNum and hp:startNum name it
};
// A numType outside these three has no counter: its autoNum is passed over and text() answers ""
// for it.
constexpr std::array<Kind, 3> kKinds{{{"TABLE", "tbl"}, {"PICTURE", "pic"}, {"EQUATION", "equation"}}};

// The value must be a number to its last character: "12a", "-1" and 1000000000 all give the
// fallback. An overflowing value comes back from strtol as the largest long, which the upper limit
// also refuses, so errno need not be read.
long attrNumber(const pugi::xml_node& n, const char* name, long fallback) {
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  char* end = nullptr;
  const long v = std::strtol(a.value(), &end, 10);
  return end && *end == '\0' && v >= 0 && v < 1'000'000'000 ? v : fallback;
}

// Takes the largest value that still fits, again and again; the pairs such as CM and IV must stay
// in descending order with the rest. 1994 gives M, CM, XC, IV. Zero or less would give an empty
// text, so the caller checks the range first.
std::string roman(long n, bool small) {
  static constexpr std::pair<int, const char*> kDigits[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"},
                                                            {50, "L"},   {40, "XL"},  {10, "X"},  {9, "IX"},   {5, "V"},   {4, "IV"}, {1, "I"}};
  std::string out;
  for (const auto& [value, letters] : kDigits)
    for (; n >= value; n -= value) out += letters;
  if (small)
    for (char& c : out) c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string codePoint(char32_t c) {
  std::string out;
  utf8::append(c, std::back_inserter(out));
  return out;
}

}  // namespace

// Each format holds only as far as its characters go. A number beyond that, or a format not listed
// (DIGIT among them), comes out in decimal: 21 as CIRCLED_DIGIT is "21".
std::string hwpNumberText(long n, std::string_view format) {
  static constexpr char32_t kHangul[] = U"가나다라마바사아자차카타파하";
  static constexpr char32_t kJamo[] = U"ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ";
  // The circled digits 1 to 20 are consecutive code points, so 3 gives U+2462.
  if (n >= 1 && n <= 20 && format == "CIRCLED_DIGIT") return codePoint(U'\u2460' + static_cast<char32_t>(n - 1));
  if (n >= 1 && n <= 14 && (format == "HANGUL_SYLLABLE" || format == "CIRCLED_HANGUL_SYLLABLE"))
    return format == "HANGUL_SYLLABLE" ? codePoint(kHangul[n - 1]) : codePoint(U'\u326E' + static_cast<char32_t>(n - 1));
  if (n >= 1 && n <= 14 && (format == "HANGUL_JAMO" || format == "CIRCLED_HANGUL_JAMO"))
    return format == "HANGUL_JAMO" ? codePoint(kJamo[n - 1]) : codePoint(U'\u3260' + static_cast<char32_t>(n - 1));
  if (n >= 1 && n <= 26 && (format == "LATIN_CAPITAL" || format == "LATIN_SMALL"))
    return std::string(1, static_cast<char>((format == "LATIN_CAPITAL" ? 'A' : 'a') + n - 1));
  if (n >= 1 && n <= 26 && (format == "CIRCLED_LATIN_CAPITAL" || format == "CIRCLED_LATIN_SMALL"))
    return codePoint((format == "CIRCLED_LATIN_CAPITAL" ? U'\u24B6' : U'\u24D0') + static_cast<char32_t>(n - 1));
  if (n >= 1 && n < 4000 && (format == "ROMAN_CAPITAL" || format == "ROMAN_SMALL")) return roman(n, format == "ROMAN_SMALL");
  return std::to_string(n);
}

HwpxAutoNumbers::HwpxAutoNumbers(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections) {
  std::map<std::string, long> next;
  const pugi::xml_node begin = header ? header.select_node(".//*[local-name()='beginNum']").node() : pugi::xml_node();
  // Without a header or a beginNum the node is empty and each count starts at 1; a start number of
  // 0 is raised to 1.
  for (const Kind& k : kKinds) next[k.num_type] = std::max(1L, attrNumber(begin, k.start_attr, 1));
  for (const pugi::xml_node& root : sections) {
    // A section's own start number, when not 0, starts its count again.
    if (pugi::xml_node start = root.select_node(".//*[local-name()='secPr']/*[local-name()='startNum']").node())
      for (const Kind& k : kKinds)
        if (const long v = attrNumber(start, k.start_attr, 0); v > 0) next[k.num_type] = v;
    // Both elements are taken in one walk, because a newNum must act only on the numbers that come
    // after it.
    for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='autoNum' or local-name()='newNum']")) {
      const pugi::xml_node n = x.node();
      const auto counter = next.find(n.attribute("numType").value());
      if (counter == next.end()) continue;
      if (localName(n) == "newNum") {
        // Sets the count without using it up: after num="5" the next autoNum shows 5 and the one
        // after it 6. An unusable num leaves the count as it was.
        counter->second = attrNumber(n, "num", counter->second);
        continue;
      }
      const pugi::xml_node format = childElement(n, "autoNumFormat");
      const std::string type = format.attribute("type").value();
      // The number shown is the count before the increment. With no autoNumFormat the attributes
      // read as empty, which leaves a bare decimal number.
      texts_[n.internal_object()] = std::string(format.attribute("prefixChar").value()) +
                                    hwpNumberText(counter->second++, type.empty() ? "DIGIT" : type) +
                                    format.attribute("suffixChar").value();
    }
  }
}

std::string HwpxAutoNumbers::text(const pugi::xml_node& auto_num) const {
  const auto it = texts_.find(auto_num.internal_object());
  return it == texts_.end() ? std::string() : it->second;
}

}  // namespace kestrowan::platform
