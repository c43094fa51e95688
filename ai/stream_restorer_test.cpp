/*
 * Feeds pieces to a restorer and checks what each call lets through and what is left for Flush.
 * The table covers placeholders cut at different points, brackets that turn out to be something
 * else, and both sides of the hold limit.
 */
#include "ai/stream_restorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrowan::ai {
namespace {

// The numbers 1 and 10 begin alike, so a match on the start of a placeholder instead of the whole
// would show up as a wrong name.
const RestoreMap kMap = {{"[학생1]", "김민수"}, {"[학생2]", "이서연"}, {"[학생10]", "박지훈"}};

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<std::string> shown;  // what each Feed returns
  std::string flushed;
};

TEST(StreamRestorerTest, PiecesComeOutWithNamesRestoredAndCutPlaceholdersHeldBack) {
  // Together with its bracket this makes 41 bytes, past the limit of 30. A bracket and 29 letters
  // make exactly 30 and are still held.
  const std::string long_tail(40, 'x');
  const std::vector<Case> cases = {
      {"plain text passes at once", {"안녕하세요", " 선생님"}, {"안녕하세요", " 선생님"}, ""},
      {"a placeholder split after its first syllable",
       {"오늘 [학", "생1]은 발표를 했다"},
       {"오늘 ", "김민수은 발표를 했다"},
       ""},
      {"split right after the bracket, then the digits alone", {"[", "학생", "2", "]와"}, {"", "", "", "이서연와"}, ""},
      {"placeholders 1 and 10 are each their own", {"[학생1], [학생10]"}, {"김민수, 박지훈"}, ""},
      {"a bracketed word and an unknown placeholder pass unchanged",
       {"[참고] [학생7] 끝"},
       {"[참고] [학생7] 끝"},
       ""},
      {"blanks inside the brackets are the same placeholder", {"[학생 1]"}, {"김민수"}, ""},
      {"a stray bracket right before a placeholder", {"[[학생1]"}, {"[김민수"}, ""},
      {"a stray bracket before a split placeholder", {"목록 [ 그리고 [학", "생2] 끝"}, {"목록 [ 그리고 ", "이서연 끝"}, ""},
      {"an unclosed bracket followed by more than 30 bytes is released with what follows",
       {"[" + long_tail},
       {"[" + long_tail},
       ""},
      {"an unclosed bracket that grows too long over several pieces", {"[학생", long_tail}, {"", "[학생" + long_tail}, ""},
      {"an unclosed bracket at the end of the stream comes out of Flush", {"끝 [학생"}, {"끝 "}, "[학생"},
      {"exactly 30 bytes from the bracket are still held", {"[" + std::string(29, 'y')}, {""},
       "[" + std::string(29, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A restorer keeps held text between calls, so each case needs a fresh one.
    StreamRestorer restorer = NewStreamRestorer(kMap);
    std::vector<std::string> shown;
    for (const auto& p : c.pieces) shown.push_back(restorer.Feed(p));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(restorer.Flush(), c.flushed);
    EXPECT_EQ(restorer.Flush(), "") << "Flush empties the buffer";
  }
}

// "[학생" is 7 bytes, within the limit, so it waits for its "]" although there is no name to put in.
TEST(StreamRestorerTest, WithoutAMapNothingIsRestoredButBracketsAreStillHeld) {
  StreamRestorer restorer;
  EXPECT_EQ(restorer.Feed("[학생"), "");
  EXPECT_EQ(restorer.Feed("1] 좋아요"), "[학생1] 좋아요");
  EXPECT_EQ(restorer.Feed("미완 [메"), "미완 ");
  EXPECT_EQ(restorer.Flush(), "[메");
}

}  // namespace
}  // namespace kestrowan::ai
