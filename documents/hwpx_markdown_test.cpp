/*
 * Builds small HWPX archives in memory, reads them back through hwp::HwpxDocument and compares the
 * Markdown that hwpxMarkdown gives. The paragraph and cell helpers write XML fragments, document()
 * packs them with the fixed kHeader, and markdownOf() turns a refused archive into a marker
 * string, so one comparison covers both a refusal and a rendering. The shape and style numbers
 * passed by the tests are ids in kHeader, so a change to that header changes what the expectations
 * mean.
 */
#include "documents/hwpx_markdown.h"

#include <gtest/gtest.h>

#include "hwp/hwpx_test_archive.h"

namespace kestrowan::documents {
namespace {

// A header as the word processor writes it: outline styles "개요 1" and "개요 2" on outline
// paragraph shapes, and a bullet shape.
constexpr const char* kHeader = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head" version="1.4" secCnt="1"><hh:refList>
<hh:paraProperties itemCnt="4">
 <hh:paraPr id="0" tabPrIDRef="0" condense="0"><hh:align horizontal="JUSTIFY" vertical="BASELINE"/><hh:heading type="NONE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="1" tabPrIDRef="0" condense="0"><hh:heading type="OUTLINE" idRef="0" level="0"/></hh:paraPr>
 <hh:paraPr id="2" tabPrIDRef="0" condense="0"><hh:heading type="OUTLINE" idRef="0" level="1"/></hh:paraPr>
 <hh:paraPr id="3" tabPrIDRef="0" condense="0"><hh:heading type="BULLET" idRef="1" level="0"/></hh:paraPr>
 <hh:paraPr id="4" tabPrIDRef="0" condense="0"><hh:heading type="NUMBER" idRef="1" level="1"/></hh:paraPr>
</hh:paraProperties>
<hh:styles itemCnt="4">
 <hh:style id="0" type="PARA" name="바탕글" engName="Normal" paraPrIDRef="0" charPrIDRef="0" nextStyleIDRef="0" langID="1042" lockForm="0"/>
 <hh:style id="2" type="PARA" name="개요 1" engName="Outline 1" paraPrIDRef="1" charPrIDRef="0" nextStyleIDRef="2" langID="1042" lockForm="0"/>
 <hh:style id="3" type="PARA" name="개요 2" engName="Outline 2" paraPrIDRef="2" charPrIDRef="0" nextStyleIDRef="3" langID="1042" lockForm="0"/>
 <hh:style id="7" type="PARA" name="Heading 3" engName="Heading 3" paraPrIDRef="0" charPrIDRef="0" nextStyleIDRef="0" langID="1033" lockForm="0"/>
</hh:styles></hh:refList></hh:head>)";

// The text goes in unescaped, so a test can pass inline elements such as <hp:nbSpace/>, but a
// literal & or < has to be written as an entity. A heading can come from either id: shape "2" is
// itself an outline shape of level 1, while style "2" gets there through its paraPrIDRef of 1.
std::string p(const std::string& text, const char* shape = "0", const char* style = "0") {
  return std::string(R"(<hp:p id="0" paraPrIDRef=")") + shape + R"(" styleIDRef=")" + style +
         R"(" pageBreak="0" columnBreak="0" merged="0"><hp:run charPrIDRef="0"><hp:t>)" + text + "</hp:t></hp:run></hp:p>";
}

// Takes the column before the row, both counted from 0: cell(x, 0, 1) is the first cell of the
// second row.
std::string cell(const std::string& text, int col, int row) {
  return R"(<hp:tc name="" header="0" hasMargin="0" protect="0" editable="0" dirty="0" borderFillIDRef="3"><hp:subList id="" )"
         R"(textDirection="HORIZONTAL" lineWrap="BREAK" vertAlign="CENTER">)" +
         p(text) + R"(</hp:subList><hp:cellAddr colAddr=")" + std::to_string(col) + R"(" rowAddr=")" + std::to_string(row) +
         R"("/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="21000" height="1000"/></hp:tc>)";
}

// The section root declares the hp prefix, so body fragments need no namespace declarations of
// their own.
std::string document(const std::string& body) {
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", kHeader},
       {"Contents/section0.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?><hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" )"
        R"(xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">)" +
            body + "</hs:sec>"}});
}

// "<unreadable>" keeps a refused archive apart from a readable document without text, which gives
// an empty string.
std::string markdownOf(const std::string& body) {
  auto doc = hwp::HwpxDocument::fromBytes(document(body));
  return doc ? hwpxMarkdown(*doc) : "<unreadable>";
}

TEST(HwpxMarkdown, HeadingsListsTablesAndParagraphs) {
  // The last row has only one cell, although the table has two columns; the expected Markdown
  // fills the gap with an empty cell.
  const std::string table =
      R"(<hp:p paraPrIDRef="0" styleIDRef="0"><hp:run charPrIDRef="0"><hp:tbl id="1" rowCnt="3" colCnt="2"><hp:tr>)" +
      cell("일정", 0, 0) + cell("장소", 1, 0) + "</hp:tr><hp:tr>" + cell("5월 3일", 0, 1) + cell("국립과학관 | 본관", 1, 1) +
      "</hp:tr><hp:tr>" + cell("5월 10일", 0, 2) + "</hp:tr></hp:tbl></hp:run></hp:p>";
  // The paragraphs take the heading routes in turn: style 2 through its outline shape, shape 2
  // directly, and style 7, whose shape is plain, so that its level can come only from the style's
  // name. Outline level 0 becomes one #, level 1 becomes ##. Shape 4 is a numbered paragraph of
  // level 1 and is expected as an indented "- " item.
  const std::string md =
      markdownOf(p("현장체험학습 운영 계획", "0", "2") + p("계획 개요", "2") + p("  학생 <hp:nbSpace/>  안전을<hp:tab/>") +
                 p("준비 <hp:markpenBegin/>철저<hp:markpenEnd/>") + p("옮겨 온 제목", "0", "7") + p("") + p("준비물", "1") + p("도시락", "3") +
                 p("물통", "3") + p("우비", "4") + table + p("#해시태그 글"));
  // Neighbouring list items are parted by one newline and other blocks by a blank line; the empty
  // paragraph leaves no trace. A pipe inside a cell and a # that opens a plain paragraph are
  // escaped, since Markdown would read them as a column border and a heading.
  EXPECT_EQ(md,
            "# 현장체험학습 운영 계획\n\n"
            "## 계획 개요\n\n"
            "학생 안전을\n\n"
            "준비 철저\n\n"
            "### 옮겨 온 제목\n\n"
            "# 준비물\n\n"
            "- 도시락\n- 물통\n  - 우비\n\n"
            "| 일정 | 장소 |\n| --- | --- |\n| 5월 3일 | 국립과학관 \\| 본관 |\n| 5월 10일 |  |\n\n"
            "\\#해시태그 글\n");
}

TEST(HwpxMarkdown, FixedWidthAndNoBreakSpacesAreBlanks) {
  // Each of these elements stands between words with no other blank, so dropping one would join
  // them, as in "10m×".
  EXPECT_EQ(markdownOf(p("10m<hp:fwSpace/>×<hp:fwSpace/>8m 지방자치단체<hp:nbSpace/>입찰시")), "10m × 8m 지방자치단체 입찰시\n");
}

TEST(HwpxMarkdown, HostileCellAddressesMakeNoHugeTable) {
  // Only d has a usable address. It sits in column 1 of row 0, so the table is two columns wide
  // with an empty first cell; a grid sized from the largest addresses would need room for two
  // billion columns.
  const std::string table = R"(<hp:p><hp:run><hp:tbl><hp:tr>)" + cell("a", 2000000000, 0) + cell("b", 0, 900000000) +
                            cell("c", -4, 0) + cell("d", 1, 0) + "</hp:tr></hp:tbl></hp:run></hp:p>";
  EXPECT_EQ(markdownOf(table), "|  | d |\n| --- | --- |\n");
}

// Runs and text boxes nested far beyond any real document: the shallow text stays, the rest is left out.
// The engine refuses a section nested past its bound before walking it; nesting a real document
// has is read whole.
TEST(HwpxMarkdown, HostileNestingIsRefusedAndOrdinaryNestingRead) {
  // runs nests 100000 elements in one paragraph, boxes nests 20000 paragraph and run pairs, and
  // shallow has the same form as boxes with 20 pairs.
  std::string runs, boxes, shallow;
  for (int i = 0; i < 100000; ++i) runs += "<hp:run>";
  for (int i = 0; i < 100000; ++i) runs += "</hp:run>";
  for (int i = 0; i < 20000; ++i) boxes += R"(<hp:p><hp:run><hp:t>상자</hp:t>)";
  for (int i = 0; i < 20000; ++i) boxes += "</hp:run></hp:p>";
  for (int i = 0; i < 20; ++i) shallow += R"(<hp:p><hp:run><hp:t>상자</hp:t>)";
  for (int i = 0; i < 20; ++i) shallow += "</hp:run></hp:p>";
  // The plain paragraphs around the deep one are not rendered either, because the refusal covers
  // the whole document.
  EXPECT_EQ(markdownOf(p("위") + "<hp:p>" + runs + "</hp:p>" + p("아래")), "<unreadable>");
  EXPECT_EQ(markdownOf(boxes), "<unreadable>");
  const std::string md = markdownOf(shallow);
  // rfind with position 0 is a starts-with test: the first two nested boxes must come out as
  // separate paragraphs, and the rest is only shown on failure.
  EXPECT_EQ(md.rfind("상자\n\n상자", 0), 0u) << md;
}

// Puts the equation between two pieces of text in one run. Its shapeComment appears in none of the
// expected strings, so a renderer that let it through would fail.
std::string withEquation(const std::string& before, const std::string& script) {
  return R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>)" + before + R"(</hp:t><hp:equation><hp:shapeComment>수식입니다.</hp:shapeComment><hp:script>)" +
         script + "</hp:script></hp:equation><hp:t>끝</hp:t></hp:run></hp:p>";
}

TEST(HwpxMarkdown, EquationsAreInlineCodeAtTheirPlaceWithAFenceTheirBackticksCannotClose) {
  struct Case {
    const char* script;
    const char* markdown;
  };
  // The fence is one backtick longer than the longest run inside the script: "a `b` c" holds
  // single backticks and gets two, "``x" holds two and gets three. The last one is also padded
  // with blanks, because a script that starts with a backtick would otherwise merge with its
  // fence. A blank script gives no code span at all.
  const Case cases[] = {
      {"{1} over {2}", "문제 `{1} over {2}` 끝\n"},
      {"a `b` c", "문제 ``a `b` c`` 끝\n"},
      {"``x", "문제 ``` ``x ``` 끝\n"},
      {"   ", "문제 끝\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownOf(withEquation("문제", c.script)), c.markdown) << c.script;
  // In a table the pipe is escaped even within the code span, because Markdown splits a row into
  // cells before it looks at inline code.
  const std::string table = "<hp:p><hp:run><hp:tbl>" + std::string("<hp:tr>") + cell("식", 0, 0) + cell("값", 1, 0) + "</hp:tr><hp:tr>" +
                            R"(<hp:tc><hp:subList>)" + withEquation("", "a | b") + R"(</hp:subList><hp:cellAddr colAddr="0" rowAddr="1"/></hp:tc>)" +
                            cell("1", 1, 1) + "</hp:tr></hp:tbl></hp:run></hp:p>";
  EXPECT_EQ(markdownOf(table), "| 식 | 값 |\n| --- | --- |\n| `a \\| b` 끝 | 1 |\n");
}

// A paragraph of blanks counts as empty, and a result without blocks does not even get the final
// newline.
TEST(HwpxMarkdown, ADocumentWithoutTextGivesNothing) { EXPECT_EQ(markdownOf(p("") + p("   ")), ""); }

}  // namespace
}  // namespace kestrowan::documents
