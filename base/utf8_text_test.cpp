/*
 * Exercises the UTF-8 helpers on Korean text, emoji and deliberately broken bytes. The cases fix
 * the shared rule that an invalid byte counts as one character, and the limits of white space and
 * case folding.
 */
#include "base/utf8_text.h"

#include <gtest/gtest.h>

namespace kestrowan::base {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8TextTest, ValidityOfKoreanAndBrokenBytes) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("안녕하세요, teacher 😀"));
  // "a\x80" and "b" are separate literals because a hex escape would take the b as another digit.
  for (const std::string bad : {"\xff", "\xc0\xaf" /* overlong */, "\xed\xa0\x80" /* surrogate */,
                                "\xec\x95" /* cut short */, "a\x80" "b", "\xf4\x90\x80\x80" /* beyond U+10FFFF */}) {
    EXPECT_FALSE(isValidUtf8(bad)) << testing::PrintToString(bad);
  }
}

TEST(Utf8TextTest, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(toValidUtf8("학생 이름"), "학생 이름");
  EXPECT_EQ(toValidUtf8("가\xff" "a"), "가" + kReplacement + "a");
  // A character cut off at the end: each leftover byte is replaced, nothing is dropped silently.
  EXPECT_EQ(toValidUtf8("반\xec\x95"), "반" + kReplacement + kReplacement);
  // None of the first five bytes starts a valid sequence, so each is replaced on its own.
  EXPECT_TRUE(isValidUtf8(toValidUtf8("\xc0\xaf\xed\xa0\x80 ok")));
}

TEST(Utf8TextTest, CountsAndTruncatesByCharacter) {
  EXPECT_EQ(runeCount(""), 0u);
  EXPECT_EQ(runeCount("abc"), 3u);
  EXPECT_EQ(runeCount("김철수"), 3u);
  EXPECT_EQ(runeCount("a\xff" "b"), 3u);
  // Seven bytes, four for the emoji and three for the syllable, but two code points.
  EXPECT_EQ(runeCount("😀가"), 2u);

  EXPECT_EQ(truncateRunes("가나다라", 2), "가나");
  EXPECT_EQ(truncateRunes("가나다라", 4), "가나다라");
  EXPECT_EQ(truncateRunes("가나다라", 10), "가나다라");
  EXPECT_EQ(truncateRunes("가나다라", 0), "");
  // The limit counts characters, not bytes: the three kept here take five bytes.
  EXPECT_EQ(truncateRunes("ab학생", 3), "ab학");
  EXPECT_TRUE(isValidUtf8(truncateRunes("😀😀😀", 1)));
}

TEST(Utf8TextTest, TrimSpaceRemovesUnicodeBlanksAtBothEnds) {
  // Besides the blanks themselves, these cover text that is blank throughout, which becomes empty,
  // and a broken byte, which is kept while the blanks around it go.
  const std::pair<std::string, std::string> cases[] = {
      {"  학생  ", "학생"},
      {"\t\r\n학생 이름\n", "학생 이름"},
      {"\u00a0학생\u00a0", "학생"},              // no-break space
      {"\u3000\u3000학생\u3000", "학생"},        // ideographic space
      {"\u2003학생\u205f\u202f", "학생"},        // em space, math space, narrow no-break space
      {"  가  나  ", "가  나"},                  // inner blanks stay
      {"\u200b학생\u200b", "\u200b학생\u200b"},  // zero-width space is not white space
      {" \u00a0\u3000\t ", ""},
      {"", ""},
      {" \xff ", "\xff"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimSpace(in), out) << testing::PrintToString(in);
}

TEST(Utf8TextTest, CaseFoldingTouchesAsciiOnly) {
  // The A umlaut stays upper case while the B beside it is lowered.
  EXPECT_EQ(toLowerAscii("Hello 선생님 ÄB"), "hello 선생님 Äb");
  EXPECT_TRUE(containsFold("Connection REFUSED by peer", "connection refused"));
  EXPECT_TRUE(containsFold("담임 Teacher", "TEACHER"));
  EXPECT_TRUE(containsFold("학생 이름", "이름"));
  EXPECT_TRUE(containsFold("anything", ""));
  // Both words begin with the same syllable, so a shared prefix is not enough to match.
  EXPECT_FALSE(containsFold("학생", "학부모"));
}

}  // namespace
}  // namespace kestrowan::base
