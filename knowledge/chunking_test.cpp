#include "knowledge/chunking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8_text.h"

namespace kestrowan::knowledge {
namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> paths(const std::vector<chunkResult>& chunks) {
  std::vector<std::string> out;
  for (const auto& c : chunks) out.push_back(c.headingContext);
  return out;
}

const std::string kBody = repeat("가", 60);  // long enough for a chunk of its own

TEST(Chunking, HeadingPaths) {
  struct Case {
    const char* name;
    std::string doc;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"levels 1 2 3 3 2",
       "# A\n" + kBody + "\n## B\n" + kBody + "\n### C\n" + kBody + "\n### D\n" + kBody + "\n## E\n" + kBody,
       {"A", "A > B", "A > B > C", "A > B > D", "A > E"}},
      {"only level 2", "## B\n" + kBody + "\n## C\n" + kBody + "\n## D\n" + kBody, {"B", "B > C", "B > D"}},
      {"level 3 first", "### C\n" + kBody, {"C"}},
      {"level 3 after level 1", "# A\n### C\n" + kBody, {"A > C"}},
      {"text before any heading", kBody + "\n# A\n" + kBody, {"문서", "A"}},
      {"four hashes and no blank are text", "#### X\n#Y\n" + kBody, {"문서"}},
      {"heading text kept untrimmed", "#  A \n" + kBody, {" A "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths(splitMarkdownChunks(c.doc, "문서", 400, 100)), c.want) << c.name;
  }
  const auto four = splitMarkdownChunks("#### X\n#Y\n" + kBody, "문서", 400, 100);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].displayText, "#### X\n#Y\n" + kBody);
}

TEST(Chunking, ShortDocumentIsOneChunkUnderTheTitle) {
  const std::string text = repeat("학교 규칙 ", 30).substr(0, 299) + "끝";
  const auto chunks = splitMarkdownChunks(text, "학칙", 400, 100);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].text, "[학칙]\n" + base::trimSpace(text));
  EXPECT_EQ(chunks[0].displayText, base::trimSpace(text));
  EXPECT_EQ(chunks[0].headingContext, "학칙");
  EXPECT_EQ(chunks[0].index, 0);
}

TEST(Chunking, LengthLimitsCountCharacters) {
  // However short, a section's text is in a chunk; only blank text gives none.
  for (const std::string& body : {std::string("가"), repeat("가", 49), repeat("가", 50)}) {
    const auto one = splitMarkdownChunks(body, "t", 400, 100);
    ASSERT_EQ(one.size(), 1u) << base::runeCount(body);
    EXPECT_EQ(one[0].text, "[t]\n" + body);
  }
  EXPECT_TRUE(splitMarkdownChunks(" \n\t\n", "t", 400, 100).empty());
  EXPECT_TRUE(splitMarkdownChunks("# 제목만\n## 또 제목만\n", "t", 400, 100).empty());
  // 400 syllables (1200 bytes) with a line break still fit one chunk, the break kept.
  const std::string four_hundred = repeat("가", 200) + "\n" + repeat("나", 199);
  ASSERT_EQ(base::runeCount(four_hundred), 400u);
  const auto one = splitMarkdownChunks(four_hundred, "t", 400, 100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].displayText, four_hundred);
  // One character more takes the line path: the lines are joined by a blank (the joining blank
  // is not counted against the limit).
  const auto lines = splitMarkdownChunks(four_hundred + "나", "t", 400, 100);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].displayText, repeat("가", 200) + " " + repeat("나", 200));
}

TEST(Chunking, LongSectionsCarryTheBufferTail) {
  std::vector<std::string> lines;
  std::string body;
  for (int i = 0; i < 7; ++i) {
    lines.push_back(repeat(std::string(1, static_cast<char>('a' + i)), 120));
    body += lines.back() + "\n";
  }
  const auto chunks = splitMarkdownChunks(body, "t", 400, 100);
  ASSERT_EQ(chunks.size(), 3u);
  const std::string first = lines[0] + " " + lines[1] + " " + lines[2];
  EXPECT_EQ(first.size(), 362u);
  EXPECT_EQ(chunks[0].displayText, first);
  EXPECT_EQ(chunks[0].text, "[t]\n" + first);
  const std::string second_buffer = lines[3] + " " + lines[4] + " " + lines[5];
  // A blank parts the tail from the lines after it.
  EXPECT_EQ(chunks[1].displayText, first.substr(first.size() - 100) + " " + second_buffer);
  // The tail is taken from the buffer alone, never from the previous tail.
  EXPECT_EQ(chunks[2].displayText, second_buffer.substr(second_buffer.size() - 100) + " " + lines[6]);
  EXPECT_EQ((std::vector<int>{chunks[0].index, chunks[1].index, chunks[2].index}), (std::vector<int>{0, 1, 2}));
}

TEST(Chunking, ALongSingleLineIsNeverCutAndAShortRemainderEndsTheSection) {
  const std::string big = repeat("x", 500);
  const auto chunks = splitMarkdownChunks(repeat("y", 60) + "\n" + big + "\n" + repeat("z", 30), "t", 400, 100);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].displayText, repeat("y", 60));
  EXPECT_EQ(chunks[1].displayText, repeat("y", 60) + " " + big);
  // The short remainder: the carried tail before it, as before a longer remainder.
  EXPECT_EQ(chunks[2].displayText, repeat("x", 100) + " " + repeat("z", 30));
  EXPECT_EQ(chunks[2].index, 2);
  // Running numbers go on across sections; a short section is a chunk of its own.
  const auto across = splitMarkdownChunks("# A\n" + kBody + "\n# B\n짧다\n# C\n" + kBody, "t", 400, 100);
  ASSERT_EQ(across.size(), 3u);
  EXPECT_EQ(across[1].text, "[B]\n짧다");
  EXPECT_EQ(across[1].index, 1);
  EXPECT_EQ(across[2].index, 2);
  EXPECT_EQ(across[2].headingContext, "C");
}

// The end of a long notice and a short section of its own, as teachers search for them; every
// chunk a notice of long sections gave before stays as it was.
TEST(Chunking, NoTextOfANoticeIsLeftOut) {
  std::string notice = "# 체육관 이용 안내\n";
  // Lines of 130 characters: three fill a chunk, so the last line starts a remainder of its own.
  for (int i = 0; i < 9; ++i) {
    notice += base::truncateRunes(std::to_string(i) + repeat(" 체육관은 방과후와 주말에 예약하여 사용한다", 10), 130) + "\n";
  }
  const std::string before = notice;
  const std::string last = "체육관고유단어 사용 안내는 행정실에 문의한다.";
  notice += last + "\n## 신청 기한\n3월 5일까지 담임교사에게 제출";
  const auto chunks = splitMarkdownChunks(notice, "공지", 400, 100);
  const auto earlier = splitMarkdownChunks(before, "공지", 400, 100);
  ASSERT_EQ(chunks.size(), earlier.size() + 2);
  for (size_t i = 0; i < earlier.size(); ++i) {
    EXPECT_EQ(chunks[i].text, earlier[i].text) << i;
    EXPECT_EQ(chunks[i].index, earlier[i].index) << i;
  }
  const auto& end = chunks[chunks.size() - 2];
  EXPECT_NE(end.displayText.find(last), std::string::npos);
  EXPECT_EQ(chunks.back().text, "[체육관 이용 안내 > 신청 기한]\n3월 5일까지 담임교사에게 제출");
}

TEST(Chunking, TablesBecomeLines) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"| 구분 | 기한 | 담당 |\n|---|:---:|--:|\n| 신청 | 3일 전 | 담임 |", "구분  기한  담당\n신청  3일 전  담임"},
      {"| | |\n본문", "본문"},
      {"  들여쓴 줄  \n끝", "  들여쓴 줄  \n끝"},
      {"a | b", "a  b"},
      {"---\n끝", "끝"},  // one cell without bars is a separator row too
      {"-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanMarkdownTablesForIndex(c.in), c.want) << c.in;
}

TEST(Chunking, SimpleHash) {
  EXPECT_EQ(simpleHash("abc"), "00017862");
  EXPECT_EQ(simpleHash(""), "00000000");
  const std::string head = repeat("가", 1000);  // 3000 bytes
  EXPECT_EQ(simpleHash(head + "앞"), simpleHash(head + "뒤"));
  EXPECT_NE(simpleHash(head.substr(3) + "앞"), simpleHash(head.substr(3) + "뒤"));
  EXPECT_EQ(simpleHash("\xff").size(), 8u);
}

}  // namespace
}  // namespace kestrowan::knowledge
