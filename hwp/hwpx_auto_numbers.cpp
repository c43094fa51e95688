/*
 * Works out the shown text of automatic numbers and paragraph heads once, at construction, and
 * stores it in two maps that the lookups only read. The header supplies start numbers, paragraph
 * shapes, numberings and bullets; the sections are then walked in the order given, since a number
 * depends on those before it. Counted values become text through hwpNumberText. The maps are keyed
 * by pugixml's internal node pointers, so a lookup needs a node of the same loaded documents.
 */
#include "hwp/hwpx_auto_numbers.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "hwp/xml_names.h"

namespace kestrowan::hwp {
namespace {

struct Kind {
  const char* num_type;    // as hp:autoNum names it
  const char* start_attr;  // as hh:beginNum and hp:startNum name it
};
constexpr std::array<Kind, 3> kKinds{{{"TABLE", "tbl"}, {"PICTURE", "pic"}, {"EQUATION", "equation"}}};

// Takes the value only if the whole of it is a number from 0 to 999,999,999: "12a" and "-3" give
// the fallback, while an empty value reads as 0. The upper limit leaves room to count on even
// where long has 32 bits.
long attrNumber(const pugi::xml_node& n, const char* name, long fallback) {
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  char* end = nullptr;
  const long v = std::strtol(a.value(), &end, 10);
  return end && *end == '\0' && v >= 0 && v < 1'000'000'000 ? v : fallback;
}

// Takes the largest value that still fits, again and again; listing pairs such as CM and IV as
// values of their own makes this enough. 1994 goes M, CM, XC, IV.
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

// 일, 이십삼, 백일: a 1 before 십, 백, 천 or 만 is not said; 만 groups four digits.
std::string sinoKorean(long n, std::u32string_view digits, std::u32string_view tens, std::u32string_view myriad) {
  std::u32string out;
  // The part above the last four digits is spelled by the same rules and put before the myriad
  // sign: 23456 splits into 2 and 3456. A 1 there is left out, so 10000 is the sign alone.
  if (n >= 10000) {
    if (n / 10000 > 1) out = utf8::utf8to32(sinoKorean(n / 10000, digits, tens, myriad));
    out += myriad;
  }
  long low = n % 10000;
  static constexpr long kPlaces[] = {1000, 100, 10};
  for (int i = 0; i < 3; ++i) {
    const long d = low / kPlaces[i];
    low %= kPlaces[i];
    if (d == 0) continue;
    if (d > 1) out += digits[static_cast<size_t>(d - 1)];
    // The names run upward from ten while the places run downward from 1000, hence the reversed
    // index. 120 gives 백 without a digit, then 이십.
    out += tens[static_cast<size_t>(2 - i)];
  }
  // In the units place a 1 is said: 21 is 이십일.
  if (low > 0) out += digits[static_cast<size_t>(low - 1)];
  return utf8::utf32to8(out);
}

}  // namespace

// A format either returns its mark or falls through to the digits at the end, so a circled 51
// comes out as "51".
std::string hwpNumberText(long n, std::string_view format) {
  static constexpr char32_t kConsonants[] = U"ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ";
  static constexpr char32_t kSyllables[] = U"가나다라마바사아자차카타파하";
  static constexpr char32_t kStems[] = U"갑을병정무기경신임계";
  static constexpr char32_t kStemsHanja[] = U"甲乙丙丁戊己庚辛壬癸";
  // Fits only marks whose code points follow one another without a gap.
  const auto nth = [n](char32_t first) { return codePoint(first + static_cast<char32_t>(n - 1)); };
  // Has to come first: the formulas below use n - 1 as an offset or index, which must not be
  // negative.
  if (n < 1) return std::to_string(n);
  if (format == "CIRCLED_DIGIT") {
    // Unicode's circled numbers come in three runs and end at 50.
    if (n <= 20) return nth(U'\u2460');
    // 21 maps to U+3251 and 35 to U+325F; the next run takes 36 to U+32B1.
    if (n <= 35) return codePoint(U'\u3251' + static_cast<char32_t>(n - 21));
    if (n <= 50) return codePoint(U'\u32B1' + static_cast<char32_t>(n - 36));
  }
  // Past 하 the syllables go on with the next vowels: 거너더 … 허, 고노도 …, then round again.
  if (format == "HANGUL_SYLLABLE") {
    // 14 consonants by 6 vowels make a round of 84, so 85 is 가 again.
    const long i = (n - 1) % (14 * 6);
    static constexpr char32_t kVowelStep[] = {0, 4 * 28, 8 * 28, 13 * 28, 18 * 28, 20 * 28};
    // Unicode orders syllables by consonant, then vowel, with 28 code points to a vowel. For n =
    // 15, i is 14: the first consonant with the second step, 가 + 112, which is 거.
    return codePoint(kSyllables[i % 14] + kVowelStep[i / 14]);
  }
  if (format == "HANGUL_JAMO") return codePoint(kConsonants[(n - 1) % 14]);
  if (format == "CIRCLED_HANGUL_SYLLABLE") return codePoint(U'\u326E' + static_cast<char32_t>((n - 1) % 14));
  if (format == "CIRCLED_HANGUL_JAMO") return codePoint(U'\u3260' + static_cast<char32_t>((n - 1) % 14));
  // Past Z a letter doubles, then triples: AA, BB, …, AAA.
  if (format == "LATIN_CAPITAL" || format == "LATIN_SMALL")
    return std::string(static_cast<size_t>(std::min(9L, (n - 1) / 26 + 1)),
                       static_cast<char>((format == "LATIN_CAPITAL" ? 'A' : 'a') + (n - 1) % 26));
  if (n <= 26 && (format == "CIRCLED_LATIN_CAPITAL" || format == "CIRCLED_LATIN_SMALL"))
    return nth(format == "CIRCLED_LATIN_CAPITAL" ? U'\u24B6' : U'\u24D0');
  // Above 3999 there is no sign for 5000 to keep the letters short, so digits are shown instead.
  if (n < 4000 && (format == "ROMAN_CAPITAL" || format == "ROMAN_SMALL")) return roman(n, format == "ROMAN_SMALL");
  if (format == "HANGUL_PHONETIC") return sinoKorean(n, U"일이삼사오육칠팔구", U"십백천", U"만");
  if (format == "IDEOGRAPH") return sinoKorean(n, U"一二三四五六七八九", U"十百千", U"萬");
  if (n <= 10 && format == "CIRCLED_IDEOGRAPH") return nth(U'\u3280');
  if (format == "DECAGON_CIRCLE") return codePoint(kStems[(n - 1) % 10]);
  if (format == "DECAGON_CIRCLE_HANJA") return codePoint(kStemsHanja[(n - 1) % 10]);
  return std::to_string(n);
}

HwpxAutoNumbers::HwpxAutoNumbers(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections) {
  countParagraphs(header, sections);
  std::map<std::string, long> next;
  const pugi::xml_node begin = header ? header.select_node(".//*[local-name()='beginNum']").node() : pugi::xml_node();
  // A missing header, a missing attribute and a 0 all start the count at 1.
  for (const Kind& k : kKinds) next[k.num_type] = std::max(1L, attrNumber(begin, k.start_attr, 1));
  for (const pugi::xml_node& root : sections) {
    // A section's own start number, when not 0, starts its count again.
    if (pugi::xml_node start = root.select_node(".//*[local-name()='secPr']/*[local-name()='startNum']").node())
      for (const Kind& k : kKinds)
        if (const long v = attrNumber(start, k.start_attr, 0); v > 0) next[k.num_type] = v;
    // One query for both marks keeps them in document order, so a new-number mark affects just the
    // numbers after it.
    for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='autoNum' or local-name()='newNum']")) {
      const pugi::xml_node n = x.node();
      const auto counter = next.find(n.attribute("numType").value());
      // Kinds without a counter are passed over and get no entry, which is why text() gives "" for
      // them.
      if (counter == next.end()) continue;
      if (localName(n) == "newNum") {
        // Sets what the next number will show, as the counter is raised only after use: a mark of
        // 5 is followed by 5, then 6. An unreadable value leaves the count alone.
        counter->second = attrNumber(n, "num", counter->second);
        continue;
      }
      const pugi::xml_node format = childElement(n, "autoNumFormat");
      const std::string type = format.attribute("type").value();
      texts_[n.internal_object()] = std::string(format.attribute("prefixChar").value()) +
                                    hwpNumberText(counter->second++, type.empty() ? "DIGIT" : type) +
                                    format.attribute("suffixChar").value();
    }
  }
}

namespace {

constexpr int kLevels = 10;

// A level for which the header has no paraHead keeps these defaults. Its empty pattern yields no
// head, though its paragraphs are still counted.
struct HeadLevel {
  long start = 1;
  std::string format = "DIGIT";
  std::string pattern;  // "^1.", "제^1장", "(^2)"
};

}  // namespace

void HwpxAutoNumbers::countParagraphs(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections) {
  if (!header) return;
  struct Heading {
    std::string type, id_ref;
    // Counts from 0 and is clamped to 0 to 9, so it can index the level arrays. The level of a
    // paraHead counts from 1.
    int level = 0;
  };
  std::map<std::string, Heading> shapes;
  for (pugi::xpath_node x : header.select_nodes(".//*[local-name()='paraPr']")) {
    const pugi::xml_node h = x.node().select_node(".//*[local-name()='heading']").node();
    const std::string type = h.attribute("type").value();
    if (type == "OUTLINE" || type == "NUMBER" || type == "BULLET")
      shapes[x.node().attribute("id").value()] = {type, h.attribute("idRef").value(), std::clamp(static_cast<int>(attrNumber(h, "level", 0)), 0, kLevels - 1)};
  }
  if (shapes.empty()) return;
  std::map<std::string, std::vector<HeadLevel>> numberings;
  for (pugi::xpath_node x : header.select_nodes(".//*[local-name()='numbering']")) {
    std::vector<HeadLevel>& levels = numberings[x.node().attribute("id").value()];
    // Every numbering gets all ten levels, so indexing by a clamped level is in range whatever the
    // header lists.
    levels.resize(kLevels);
    // The numbering's own start is its first level's, from before each level had one. The word
    // processor's files keep the two equal where set (46 and 46) and write 0 where the level
    // says 1, so 0 means unset and a level's own start wins.
    const long own_start = attrNumber(x.node(), "start", 0);
    levels[0].start = own_start > 0 ? own_start : 1;
    for (pugi::xml_node head = x.node().first_child(); head; head = head.next_sibling()) {
      if (head.type() != pugi::node_element || localName(head) != "paraHead") continue;
      const long level = attrNumber(head, "level", 0);
      if (level < 1 || level > kLevels) continue;
      HeadLevel& l = levels[static_cast<size_t>(level - 1)];
      // Without a start attribute the level keeps what it has: for the first level, the
      // numbering's own start set above.
      l.start = attrNumber(head, "start", l.start);
      if (const char* f = head.attribute("numFormat").value(); *f) l.format = f;
      l.pattern = head.text().get();
    }
  }
  std::map<std::string, std::string> bullets;
  for (pugi::xpath_node x : header.select_nodes(".//*[local-name()='bullet']"))
    bullets[x.node().attribute("id").value()] = x.node().attribute("char").value();

  // Counts go on through the document per numbering; a level's count starts again after a
  // paragraph of a higher level.
  std::map<std::string, std::array<long, kLevels>> counts;
  for (const pugi::xml_node& root : sections) {
    const pugi::xml_node sec = root.select_node(".//*[local-name()='secPr']").node();
    // A section that names no outline shape uses the numbering with id "1".
    const std::string outline = sec && sec.attribute("outlineShapeIDRef") ? sec.attribute("outlineShapeIDRef").value() : "1";
    for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='p']")) {
      const auto shape = shapes.find(x.node().attribute("paraPrIDRef").value());
      if (shape == shapes.end()) continue;
      const Heading& h = shape->second;
      if (h.type == "BULLET") {
        const auto b = bullets.find(h.id_ref);
        heads_[x.node().internal_object()] = b == bullets.end() || b->second.empty() ? "•" : b->second;
        continue;
      }
      // Counts are kept by this id, so outline and numbered paragraphs that resolve to the same
      // numbering share one count.
      const std::string id = h.type == "OUTLINE" ? outline : h.id_ref;
      const auto numbering = numberings.find(id);
      if (numbering == numberings.end()) continue;
      const std::vector<HeadLevel>& levels = numbering->second;
      auto [it, fresh] = counts.try_emplace(id);
      std::array<long, kLevels>& count = it->second;
      if (fresh) count.fill(0);
      // A count of 0 means not used since the last restart. With starts of 1, paragraphs at levels
      // 0, 1, 1, 0, 1 get 1, 1, 2, 2, 1.
      count[h.level] = count[h.level] == 0 ? levels[h.level].start : count[h.level] + 1;
      for (int deeper = h.level + 1; deeper < kLevels; ++deeper) count[deeper] = 0;
      const std::string& pattern = levels[h.level].pattern;
      std::string head;
      // Going byte by byte does not break UTF-8 text, since '^' and digits never occur inside a
      // multi-byte character.
      for (size_t i = 0; i < pattern.size(); ++i) {
        // With counts 2 and 3 in plain digits, "^1.^2" gives "2.3". A '^' not followed by 1 to 9
        // is copied as it stands.
        if (pattern[i] == '^' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
          const int level = pattern[i + 1] - '1';
          // A skipped level shows its start and counts on from it, as the word processor does.
          if (count[level] == 0) count[level] = levels[level].start;
          // Uses the format of the level named in the pattern, not that of the paragraph's own
          // level.
          head += hwpNumberText(count[level], levels[level].format);
          ++i;
        } else {
          head += pattern[i];
        }
      }
      if (!head.empty()) heads_[x.node().internal_object()] = head;
    }
  }
}

// An empty node has a null key, which is never stored, so it gives "" like a paragraph without a
// head.
std::string HwpxAutoNumbers::paragraphHead(const pugi::xml_node& p) const {
  const auto it = heads_.find(p.internal_object());
  return it == heads_.end() ? std::string() : it->second;
}

std::string HwpxAutoNumbers::text(const pugi::xml_node& auto_num) const {
  const auto it = texts_.find(auto_num.internal_object());
  return it == texts_.end() ? std::string() : it->second;
}

}  // namespace kestrowan::hwp
