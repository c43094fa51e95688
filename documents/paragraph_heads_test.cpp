// Paragraph numbers and bullets as the word processor shows them: each level in its format,
// counted on through the document and started again under a higher level, outline numbers from
// the section's outline shape. They come before the text in the text export and on the page; in
// Markdown a heading keeps its number and a numbered paragraph its own mark.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/hwpx_markdown.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_auto_numbers.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

constexpr const char* kHeader = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList>
<hh:numberings>
 <hh:numbering id="1" start="0">
  <hh:paraHead start="1" level="1" numFormat="DIGIT">^1.</hh:paraHead>
  <hh:paraHead start="1" level="2" numFormat="HANGUL_SYLLABLE">^2.</hh:paraHead>
  <hh:paraHead start="1" level="3" numFormat="CIRCLED_DIGIT">^3</hh:paraHead>
 </hh:numbering>
 <hh:numbering id="2" start="0">
  <hh:paraHead start="2" level="1" numFormat="DIGIT">제^1장</hh:paraHead>
  <hh:paraHead start="1" level="2" numFormat="DIGIT">^1.^2</hh:paraHead>
 </hh:numbering>
</hh:numberings>
<hh:bullets><hh:bullet id="1" char="●"/></hh:bullets>
<hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="1"><hh:heading type="OUTLINE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="2"><hh:heading type="OUTLINE" idRef="0" level="1"/></hh:paraPr>
 <hh:paraPr id="3"><hh:heading type="NUMBER" idRef="1" level="0"/></hh:paraPr>
 <hh:paraPr id="4"><hh:heading type="NUMBER" idRef="1" level="1"/></hh:paraPr>
 <hh:paraPr id="5"><hh:heading type="NUMBER" idRef="1" level="2"/></hh:paraPr>
 <hh:paraPr id="6"><hh:heading type="BULLET" idRef="1" level="0"/></hh:paraPr>
</hh:paraProperties></hh:refList></hh:head>)";

std::string p(const char* shape, const std::string& text) {
  return std::string(R"(<hp:p paraPrIDRef=")") + shape + R"("><hp:run charPrIDRef="0"><hp:t>)" + text + "</hp:t></hp:run></hp:p>";
}

std::optional<hwp::HwpxDocument> documentOf(const std::string& header, const std::string& body) {
  return hwp::HwpxDocument::fromBytes(hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", header},
       {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + body + "</hs:sec>"}}));
}

void expectLinesInOrder(const std::string& pdf, std::initializer_list<const char*> lines) {
  std::unique_ptr<poppler::document> file(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  std::unique_ptr<poppler::page> page(file->create_page(0));
  const poppler::byte_array bytes = page->text().to_utf8();
  const std::string printed(bytes.begin(), bytes.end());
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = printed.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in order in " << printed;
    if (found != std::string::npos) at = found + 1;
  }
}

// The words of every page, one page after the other.
std::vector<poppler::text_box> pdfWords(const std::string& pdf) {
  std::unique_ptr<poppler::document> file(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  std::vector<poppler::text_box> out;
  for (int i = 0; file && i < file->pages(); ++i) {
    std::unique_ptr<poppler::page> page(file->create_page(i));
    for (poppler::text_box& b : page->text_list()) out.push_back(std::move(b));
  }
  return out;
}

std::vector<poppler::text_box>::iterator firstWord(std::vector<poppler::text_box>& boxes, std::string_view text) {
  return std::find_if(boxes.begin(), boxes.end(), [&](poppler::text_box& b) {
    const poppler::byte_array bytes = b.text().to_utf8();
    return std::string_view(bytes.data(), bytes.size()) == text;
  });
}

hwp::HwpxDocument notice() {
  const std::string body = R"(<hp:p paraPrIDRef="0"><hp:run><hp:secPr outlineShapeIDRef="2"/></hp:run></hp:p>)" + p("1", "개요") +
                           p("3", "행사명") + p("4", "일시") + p("4", "장소") + p("5", "준비물") + p("3", "참가") + p("4", "대상") +
                           p("6", "유의") + p("1", "계획") + p("2", "세부") + p("0", "끝");
  std::optional<hwp::HwpxDocument> doc = documentOf(kHeader, body);
  EXPECT_TRUE(doc);
  return std::move(*doc);
}

TEST(ParagraphHeads, NumbersAndBulletsComeBeforeTheTextInTextMarkdownAndPages) {
  const hwp::HwpxDocument doc = notice();
  // The section definition's paragraph is empty.
  EXPECT_EQ(doc.text(),
            "\r\n제2장 개요\r\n1. 행사명\r\n가. 일시\r\n나. 장소\r\n① 준비물\r\n2. 참가\r\n가. 대상\r\n● 유의\r\n제3장 계획\r\n3.1 세부\r\n끝\r\n");
  EXPECT_EQ(hwpxMarkdown(doc),
            "# 제2장 개요\n\n- 1. 행사명\n  - 가. 일시\n  - 나. 장소\n    - ① 준비물\n- 2. 참가\n  - 가. 대상\n- 유의\n\n# 제3장 계획\n\n"
            "## 3.1 세부\n\n끝\n");
  const std::optional<std::string> pdf = hwp::HwpxLayout(doc).pdf();
  ASSERT_TRUE(pdf);
  expectLinesInOrder(*pdf, {"제2장 개요", "1. 행사명", "가. 일시", "나. 장소", "① 준비물", "2. 참가", "가. 대상", "● 유의", "제3장 계획", "3.1 세부"});
}

TEST(ParagraphHeads, EachNumberKindGoesOnPastTheEndOfItsMarks) {
  struct Case {
    const char* format;
    long n;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{{"HANGUL_SYLLABLE", 14, "하"},     {"HANGUL_SYLLABLE", 15, "거"},
                                                   {"HANGUL_SYLLABLE", 29, "고"},     {"HANGUL_SYLLABLE", 84, "히"},
                                                   {"HANGUL_SYLLABLE", 85, "가"},     {"HANGUL_JAMO", 15, "ㄱ"},
                                                   {"CIRCLED_HANGUL_SYLLABLE", 15, "㉮"}, {"CIRCLED_DIGIT", 20, "⑳"},
                                                   {"CIRCLED_DIGIT", 21, "㉑"},       {"CIRCLED_DIGIT", 36, "㊱"},
                                                   {"CIRCLED_DIGIT", 50, "㊿"},       {"CIRCLED_DIGIT", 51, "51"},
                                                   {"ROMAN_CAPITAL", 1994, "MCMXCIV"}, {"ROMAN_SMALL", 4, "iv"},
                                                   {"ROMAN_CAPITAL", 4000, "4000"},   {"LATIN_CAPITAL", 26, "Z"},
                                                   {"LATIN_CAPITAL", 27, "AA"},       {"LATIN_SMALL", 54, "bbb"},
                                                   {"CIRCLED_LATIN_SMALL", 27, "27"}, {"HANGUL_PHONETIC", 11, "십일"},
                                                   {"HANGUL_PHONETIC", 2305, "이천삼백오"}, {"HANGUL_PHONETIC", 10000, "만"},
                                                   {"IDEOGRAPH", 21, "二十一"},       {"CIRCLED_IDEOGRAPH", 10, "㊉"},
                                                   {"DECAGON_CIRCLE", 11, "갑"},      {"DECAGON_CIRCLE_HANJA", 3, "丙"},
                                                   {"DIGIT", 0, "0"},                 {"NO_SUCH_KIND", 7, "7"}})
    EXPECT_EQ(hwp::hwpNumberText(c.n, c.format), c.shown) << c.format << " " << c.n;
}

// Start values reach past each kind's first run of marks, so the page and both exports show
// the marks that come after it.
TEST(ParagraphHeads, StartValuesPastTheFirstRunOfMarksReachTextMarkdownAndThePage) {
  const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList><hh:numberings>
 <hh:numbering id="1" start="0">
  <hh:paraHead start="14" level="1" numFormat="HANGUL_SYLLABLE">^1.</hh:paraHead>
  <hh:paraHead start="20" level="2" numFormat="CIRCLED_DIGIT">^2</hh:paraHead>
  <hh:paraHead start="26" level="3" numFormat="LATIN_CAPITAL">(^3)</hh:paraHead>
 </hh:numbering></hh:numberings>
<hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NUMBER" idRef="1" level="0"/></hh:paraPr>
 <hh:paraPr id="1"><hh:heading type="NUMBER" idRef="1" level="1"/></hh:paraPr>
 <hh:paraPr id="2"><hh:heading type="NUMBER" idRef="1" level="2"/></hh:paraPr>
</hh:paraProperties></hh:refList></hh:head>)";
  const std::string body = p("0", "하반기") + p("1", "스무째") + p("1", "스물한째") + p("2", "제트") + p("2", "더블에이") + p("0", "거듭");
  std::optional<hwp::HwpxDocument> doc = documentOf(header, body);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->text(), "하. 하반기\r\n⑳ 스무째\r\n㉑ 스물한째\r\n(Z) 제트\r\n(AA) 더블에이\r\n거. 거듭\r\n");
  EXPECT_EQ(hwpxMarkdown(*doc), "- 하. 하반기\n  - ⑳ 스무째\n  - ㉑ 스물한째\n    - (Z) 제트\n    - (AA) 더블에이\n- 거. 거듭\n");
  const std::optional<std::string> pdf = hwp::HwpxLayout(*doc).pdf();
  ASSERT_TRUE(pdf);
  expectLinesInOrder(*pdf, {"하. 하반기", "⑳ 스무째", "㉑ 스물한째", "(Z) 제트", "(AA) 더블에이", "거. 거듭"});
}

// The head stands at the paragraph's indent: a left margin moves it in, and with a hanging
// indent the lines after the first begin where the text after the head does.
TEST(ParagraphHeads, TheHeadStandsAtTheParagraphsIndentOnThePage) {
  const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h" xmlns:hc="urn:c"><hh:refList><hh:numberings>
 <hh:numbering id="1" start="0"><hh:paraHead start="1" level="1" numFormat="HANGUL_SYLLABLE">^1.</hh:paraHead></hh:numbering>
</hh:numberings><hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="1"><hh:heading type="NUMBER" idRef="1" level="0"/>
  <hh:margin><hc:intent value="-2000" unit="HWPUNIT"/><hc:left value="4000" unit="HWPUNIT"/><hc:right value="0" unit="HWPUNIT"/></hh:margin></hh:paraPr>
</hh:paraProperties></hh:refList></hh:head>)";
  std::string long_text;
  for (int i = 0; i < 30; ++i) long_text += "운동회 ";
  const std::string body = p("0", "바탕") + p("1", long_text + "끝");
  std::optional<hwp::HwpxDocument> doc = documentOf(header, body);
  ASSERT_TRUE(doc);
  const std::optional<std::string> pdf = hwp::HwpxLayout(*doc).pdf();
  ASSERT_TRUE(pdf);
  std::vector<poppler::text_box> boxes = pdfWords(*pdf);
  const auto word = [&](const char* text) { return firstWord(boxes, text); };
  const auto plain = word("바탕"), head = word("가.");
  ASSERT_NE(plain, boxes.end());
  ASSERT_NE(head, boxes.end());
  EXPECT_NEAR(head->bbox().x() - plain->bbox().x(), 40, 1);
  // The first word of the second line.
  const auto next = std::find_if(boxes.begin(), boxes.end(), [&](poppler::text_box& b) { return b.bbox().y() > head->bbox().bottom(); });
  ASSERT_NE(next, boxes.end());
  EXPECT_NEAR(next->bbox().x() - plain->bbox().x(), 60, 1);
}

// A binary document's margins come into the model: the word processor's own file sets its first
// outline level 10 points in from the body's edge.
TEST(ParagraphHeads, ABinaryDocumentsMarginsPlaceItsHeads) {
  const std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(
      kestrowan::testing::readWholeFile(std::string(KESTROWAN_REALDOCS) + "/hwp-extracting_ParaHead.hwp"));
  ASSERT_TRUE(doc);
  double body_left = -1;
  doc->model().readXml([&](const pugi::xml_node&, const std::vector<pugi::xml_node>& sections) {
    ASSERT_FALSE(sections.empty());
    body_left = sections.front().select_node(".//*[local-name()='pagePr']/*[local-name()='margin']").node().attribute("left").as_double() / 100;
  });
  const std::optional<std::string> pdf = hwp::HwpxLayout(doc->model()).pdf();
  ASSERT_TRUE(pdf);
  std::vector<poppler::text_box> boxes = pdfWords(*pdf);
  // The document opens with an outline heading.
  ASSERT_FALSE(boxes.empty());
  EXPECT_GT(body_left, 0);
  EXPECT_NEAR(boxes.front().bbox().x() - body_left, 10, 1);
}

// The same notice as a binary document written from the published record layout
// (tests/e2e/hwp5_fixtures.mjs): its numberings, bullet, head kinds and outline come through the
// model, so both formats give one text and one Markdown.
TEST(ParagraphHeads, ABinaryDocumentGivesWhatItsHwpxTwinGives) {
  const std::optional<hwp::EngineDocument> binary =
      hwp::EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/numbering.hwp"));
  ASSERT_TRUE(binary);
  const hwp::HwpxDocument twin = notice();
  // The twin's first paragraph holds only the section definition; the binary one's holds "개요".
  std::string text = twin.text();
  text.erase(0, 2);
  EXPECT_EQ(binary->text(), text);
  EXPECT_EQ(hwpxMarkdown(binary->model()), hwpxMarkdown(twin));
}

// A numbering's own start is its first level's where the levels carry none (files before
// 5.0.2.5 and HWPX heads without a start); 0 leaves it at 1, and a level's own start wins.
TEST(ParagraphHeads, ANumberingsOwnStartIsItsFirstLevelsWhereTheLevelsHaveNone) {
  struct Case {
    const char* numbering_start;  // nullptr: no attribute
    const char* level_start;
    const char* first;
  };
  for (const Case& c : std::initializer_list<Case>{{"3", nullptr, "3. 첫째"}, {"0", nullptr, "1. 첫째"}, {nullptr, nullptr, "1. 첫째"},
                                                   {"0", "1", "1. 첫째"},    {"46", "46", "46. 첫째"}, {"7", "2", "2. 첫째"}}) {
    const auto start = [](const char* v) { return v ? std::string(" start=\"") + v + "\"" : std::string(); };
    const std::string header = std::string(R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList><hh:numberings>)") +
                               "<hh:numbering id=\"1\"" + start(c.numbering_start) + "><hh:paraHead" + start(c.level_start) +
                               R"( level="1" numFormat="DIGIT">^1.</hh:paraHead></hh:numbering></hh:numberings><hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NUMBER" idRef="1" level="0"/></hh:paraPr></hh:paraProperties></hh:refList></hh:head>)";
    std::optional<hwp::HwpxDocument> doc = documentOf(header, p("0", "첫째"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text(), std::string(c.first) + "\r\n") << (c.numbering_start ? c.numbering_start : "-") << " " << (c.level_start ? c.level_start : "-");
  }

  // A binary file of 5.0.2.4 (tests/e2e/hwp5_fixtures.mjs) and its HWPX twin.
  const std::optional<hwp::EngineDocument> binary =
      hwp::EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/numbering_start.hwp"));
  ASSERT_TRUE(binary);
  const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList><hh:numberings>
 <hh:numbering id="1" start="3">
  <hh:paraHead level="1" numFormat="DIGIT">^1.</hh:paraHead><hh:paraHead level="2" numFormat="HANGUL_SYLLABLE">^2.</hh:paraHead>
 </hh:numbering>
 <hh:numbering id="2" start="0"><hh:paraHead level="1" numFormat="DIGIT">(^1)</hh:paraHead></hh:numbering></hh:numberings>
<hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="1"><hh:heading type="NUMBER" idRef="1" level="0"/></hh:paraPr>
 <hh:paraPr id="2"><hh:heading type="NUMBER" idRef="1" level="1"/></hh:paraPr>
 <hh:paraPr id="3"><hh:heading type="NUMBER" idRef="2" level="0"/></hh:paraPr>
</hh:paraProperties></hh:refList></hh:head>)";
  std::optional<hwp::HwpxDocument> twin =
      documentOf(header, p("0", "안내") + p("1", "첫째") + p("2", "세부") + p("2", "둘째 세부") + p("1", "둘째") + p("3", "다른 목록"));
  ASSERT_TRUE(twin);
  EXPECT_EQ(binary->text(), "안내\r\n3. 첫째\r\n가. 세부\r\n나. 둘째 세부\r\n4. 둘째\r\n(1) 다른 목록\r\n");
  EXPECT_EQ(twin->text(), binary->text());
  EXPECT_EQ(hwpxMarkdown(binary->model()), "안내\n\n- 3. 첫째\n  - 가. 세부\n  - 나. 둘째 세부\n- 4. 둘째\n- (1) 다른 목록\n");
  EXPECT_EQ(hwpxMarkdown(*twin), hwpxMarkdown(binary->model()));
}

// A level shown in a deeper mark before its own paragraph counts on from the start it shows:
// after "4.1.1.2." a third-level item is "4.1.2.", as the word processor numbers it.
TEST(ParagraphHeads, ASkippedLevelCountsOnFromTheStartItShows) {
  const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList><hh:numberings>
 <hh:numbering id="1" start="0">
  <hh:paraHead start="4" level="1" numFormat="DIGIT">^1.</hh:paraHead>
  <hh:paraHead start="1" level="2" numFormat="DIGIT">^1.^2.</hh:paraHead>
  <hh:paraHead start="1" level="3" numFormat="DIGIT">^1.^2.^3.</hh:paraHead>
  <hh:paraHead start="1" level="4" numFormat="DIGIT">^1.^2.^3.^4.</hh:paraHead>
  <hh:paraHead start="3" level="5" numFormat="HANGUL_SYLLABLE">(^5)</hh:paraHead>
  <hh:paraHead start="1" level="6" numFormat="DIGIT">^1-^4-^6</hh:paraHead>
 </hh:numbering></hh:numberings>
<hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NUMBER" idRef="1" level="0"/></hh:paraPr>
 <hh:paraPr id="1"><hh:heading type="NUMBER" idRef="1" level="1"/></hh:paraPr>
 <hh:paraPr id="2"><hh:heading type="NUMBER" idRef="1" level="2"/></hh:paraPr>
 <hh:paraPr id="3"><hh:heading type="NUMBER" idRef="1" level="3"/></hh:paraPr>
 <hh:paraPr id="4"><hh:heading type="NUMBER" idRef="1" level="4"/></hh:paraPr>
 <hh:paraPr id="5"><hh:heading type="NUMBER" idRef="1" level="5"/></hh:paraPr>
</hh:paraProperties></hh:refList></hh:head>)";
  struct Case {
    std::vector<std::pair<const char*, const char*>> paragraphs;  // shape, text
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{{"0", "번호4"}, {"3", "넷째1"}, {"3", "넷째2"}, {"2", "셋째"}, {"3", "넷째3"}},
            "4. 번호4\r\n4.1.1.1. 넷째1\r\n4.1.1.2. 넷째2\r\n4.1.2. 셋째\r\n4.1.2.1. 넷째3\r\n"},
           // The second level, shown only in the third's marks, goes on to 2 under a new second.
           {{{"0", "번호4"}, {"2", "셋째"}, {"1", "둘째"}, {"2", "셋째2"}}, "4. 번호4\r\n4.1.1. 셋째\r\n4.2. 둘째\r\n4.2.1. 셋째2\r\n"},
           // A first paragraph deep down: every level above it shows and counts from its start.
           {{{"3", "깊이"}, {"2", "셋째"}, {"0", "번호"}}, "4.1.1.1. 깊이\r\n4.1.2. 셋째\r\n5. 번호\r\n"},
           // A mark that skips levels within itself: levels 2 and 3 stay untouched.
           {{{"0", "번호"}, {"5", "여섯째"}, {"3", "넷째"}, {"5", "여섯째2"}}, "4. 번호\r\n4-1-1 여섯째\r\n4.1.1.2. 넷째\r\n4-2-1 여섯째2\r\n"},
       }) {
    std::string body;
    for (const auto& [shape, text] : c.paragraphs) body += p(shape, text);
    std::optional<hwp::HwpxDocument> doc = documentOf(header, body);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text(), c.text);
  }
}

// The word processor's outline has ten levels; levels 8 to 10 have no format and show no mark.
// A binary file of 5.1 keeps their level beside the three bits that stop at 7
// (tests/e2e/hwp5_fixtures.mjs); its HWPX twin, as the word processor writes it, gives the same.
TEST(ParagraphHeads, OutlineLevelsEightToTenComeAlikeFromBothFormats) {
  const std::optional<hwp::EngineDocument> binary =
      hwp::EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/outline_ten_levels.hwp"));
  ASSERT_TRUE(binary);
  std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:refList><hh:numberings>
 <hh:numbering id="1" start="0">
  <hh:paraHead start="1" level="1" numFormat="DIGIT">^1.</hh:paraHead>
  <hh:paraHead start="1" level="2" numFormat="HANGUL_SYLLABLE">^2.</hh:paraHead>
  <hh:paraHead start="1" level="3" numFormat="DIGIT">^3)</hh:paraHead>
  <hh:paraHead start="1" level="4" numFormat="HANGUL_SYLLABLE">^4)</hh:paraHead>
  <hh:paraHead start="1" level="5" numFormat="DIGIT">(^5)</hh:paraHead>
  <hh:paraHead start="1" level="6" numFormat="HANGUL_SYLLABLE">(^6)</hh:paraHead>
  <hh:paraHead start="1" level="7" numFormat="CIRCLED_DIGIT">^7</hh:paraHead>
  <hh:paraHead start="1" level="8" numFormat="DIGIT"/>
  <hh:paraHead start="1" level="9" numFormat="HANGUL_SYLLABLE"/>
  <hh:paraHead start="1" level="10" numFormat="CIRCLED_DIGIT"/>
 </hh:numbering></hh:numberings><hh:paraProperties>
 <hh:paraPr id="0"><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>)";
  for (int level = 0; level < 10; ++level)
    header += "<hh:paraPr id=\"" + std::to_string(level + 1) + R"("><hh:heading type="OUTLINE" idRef="0" level=")" + std::to_string(level) + "\"/></hh:paraPr>";
  header += "</hh:paraProperties></hh:refList></hh:head>";
  std::string body = R"(<hp:p paraPrIDRef="1"><hp:run charPrIDRef="0"><hp:secPr outlineShapeIDRef="1"/></hp:run><hp:run charPrIDRef="0"><hp:t>개요1</hp:t></hp:run></hp:p>)";
  for (int level = 1; level < 10; ++level) body += p(std::to_string(level + 1).c_str(), "개요" + std::to_string(level + 1));
  body += p("7", "개요7 다시") + p("8", "개요8 다시") + p("0", "끝");
  std::optional<hwp::HwpxDocument> twin = documentOf(header, body);
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->text(), "1. 개요1\r\n가. 개요2\r\n1) 개요3\r\n가) 개요4\r\n(1) 개요5\r\n(가) 개요6\r\n① 개요7\r\n개요8\r\n개요9\r\n개요10\r\n② 개요7 다시\r\n개요8 다시\r\n끝\r\n");
  EXPECT_EQ(binary->text(), twin->text());
  EXPECT_EQ(hwpxMarkdown(binary->model()), hwpxMarkdown(*twin));
}

}  // namespace
}  // namespace kestrowan::documents
