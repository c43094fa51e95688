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

}  // namespace
}  // namespace kestrowan::documents
