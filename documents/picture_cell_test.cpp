// A form's named cell that holds a picture as well as text (a press release's ministry cell: the
// logo, then the ministry's name) is offered and filled: the picture stays in its paragraph and
// the value takes the place of the text.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "documents/hwpx_template.h"
#include "hwp/engine_document.h"
#include "hwp/hwp5_document.h"
#include "hwp/hwp5_records.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

using kestrowan::testing::readWholeFile;

std::vector<std::string> names(const std::vector<TemplateField>& fields) {
  std::vector<std::string> out;
  for (const TemplateField& f : fields) out.push_back(f.name);
  return out;
}

// The word processor's own picture element, taken whole from one of its files.
std::string realPicture() {
  const auto entries =
      hwp::testing::readArchive(readWholeFile(std::string(KESTROWAN_REALDOCS) + "/hwpx-SimplePicture.hwpx"));
  for (const auto& e : entries) {
    if (e.name != "Contents/section0.xml") continue;
    const size_t from = e.data.find("<hp:pic "), to = e.data.find("</hp:pic>");
    // The 9 is the length of "</hp:pic>", so the cut includes the closing tag.
    if (from != std::string::npos && to != std::string::npos) return e.data.substr(from, to + 9 - from);
  }
  // Empty when the sample holds no picture; the test asserts against that first, since without a
  // picture it would prove nothing.
  return {};
}

// Builds a table of two cells, fills the named one through the template functions, then saves and
// reopens the document to see what changed.
TEST(PictureCell, AnHwpxCellKeepsItsLogoAndTakesTheValue) {
  const std::string pic = realPicture();
  ASSERT_FALSE(pic.empty());
  const auto cell = [](const std::string& name, const std::string& paragraphs, int col) {
    return R"(<hp:tc name=")" + name + R"(" header="0" hasMargin="0" protect="0" editable="0" dirty="0" borderFillIDRef="3">)"
           R"(<hp:subList id="" textDirection="HORIZONTAL" lineWrap="BREAK" vertAlign="CENTER" linkListIDRef="0" linkListNextIDRef="0">)" +
           paragraphs + R"(</hp:subList><hp:cellAddr colAddr=")" + std::to_string(col) +
           R"(" rowAddr="0"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="21000" height="3000"/></hp:tc>)";
  };
  // The picture shares its run with an empty text element, so this paragraph has a place where a
  // value could wrongly land.
  const std::string logo = R"(<hp:p id="0" paraPrIDRef="0" styleIDRef="0" pageBreak="0" columnBreak="0" merged="0"><hp:run charPrIDRef="0">)" +
                           pic + R"(<hp:t/></hp:run></hp:p>)";
  // The ministry's name uses character shape 1 and the logo's run shape 0. That difference lets
  // the last check tell which run took the value.
  const std::string name = R"(<hp:p id="0" paraPrIDRef="0" styleIDRef="0" pageBreak="0" columnBreak="0" merged="0"><hp:run charPrIDRef="1">)"
                           R"(<hp:t>문화체육관광부</hp:t></hp:run></hp:p>)";
  // The second cell has an empty name, so it must not be offered as a field and its text must come
  // through unchanged.
  const std::string section =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?><hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" )"
      R"(xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph" xmlns:hc="http://www.hancom.co.kr/hwpml/2011/core">)"
      R"(<hp:p id="0" paraPrIDRef="0" styleIDRef="0"><hp:run charPrIDRef="0"><hp:tbl id="1" rowCnt="1" colCnt="2"><hp:tr>)" +
      cell("기관명", logo + name, 0) + cell("", R"(<hp:p><hp:run charPrIDRef="0"><hp:t>배포 즉시 보도</hp:t></hp:run></hp:p>)", 1) +
      R"(</hp:tr></hp:tbl></hp:run></hp:p>)" + "</hs:sec>";
  std::optional<hwp::HwpxDocument> doc = hwp::HwpxDocument::fromBytes(hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head"/>)"},
       {"Contents/section0.xml", section}}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(names(templateFields(*doc)), std::vector<std::string>{"기관명"});
  EXPECT_EQ(fillTemplate(*doc, {{"기관명", "교육부"}}), std::vector<std::string>{});
  // Reopened from the saved bytes, so the checks below cover what was written and not just the
  // document in memory.
  const std::optional<hwp::HwpxDocument> saved = hwp::HwpxDocument::fromBytes(*doc->toBytes());
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->text().find("교육부"), std::string::npos) << saved->text();
  // The value replaces the old name; finding both would mean it had been added beside it.
  EXPECT_EQ(saved->text().find("문화체육관광부"), std::string::npos) << saved->text();
  EXPECT_NE(saved->text().find("배포 즉시 보도"), std::string::npos);
  std::string xml;
  // The nodes are handed to a callback, so the section is printed to a string there and searched
  // afterwards.
  saved->readXml([&](const pugi::xml_node&, const std::vector<pugi::xml_node>& roots) {
    std::ostringstream out;
    // Raw format adds no indents or line breaks, which the exact match on a whole run below
    // depends on.
    roots[0].print(out, "", pugi::format_raw);
    xml = out.str();
  });
  // The logo's paragraph keeps the picture whole; the value sits in the name's paragraph, in its shape.
  EXPECT_NE(xml.find(R"(binaryItemIDRef="image1")"), std::string::npos);
  // The picture's own description is looked for as well as its image reference, so a picture
  // stripped down to the reference would fail.
  EXPECT_NE(xml.find("원본 그림의 이름: google.jpg"), std::string::npos);
  EXPECT_NE(xml.find(R"(<hp:run charPrIDRef="1"><hp:t>교육부</hp:t></hp:run>)"), std::string::npos) << xml;
}

// The same cell in a binary file written from the published record layout
// (tests/e2e/hwp5_fixtures.mjs, read by the independent reader there).
TEST(PictureCell, ABinaryCellKeepsItsLogoAndTakesTheValue) {
  std::optional<hwp::EngineDocument> doc =
      hwp::EngineDocument::fromBytes(readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/picture_cell.hwp"));
  ASSERT_TRUE(doc);
  // Between the title and the ministry's name there are only line ends: the picture adds no words
  // to the text. This fixes the starting point before the cell is filled.
  EXPECT_EQ(doc->text(), "보도자료\r\n\r\n\r\n문화체육관광부\r\n배포 즉시 보도\r\n끝\r\n");
  EXPECT_EQ(names(templateFields(*doc)), std::vector<std::string>{"기관명"});
  // Fills the cell through the engine's own call, where the HWPX test goes through fillTemplate.
  EXPECT_TRUE(doc->putFieldText("기관명", "교육부"));
  const std::optional<std::string> bytes = doc->toBytes("HWP");
  ASSERT_TRUE(bytes);
  // For a look with another reader.
  if (const char* keep = std::getenv("KESTROWAN_KEEP_FILLED_HWP")) std::ofstream(keep, std::ios::binary) << *bytes;
  // Reads the saved bytes afresh, so a value that reached the open document but not the file would
  // be noticed.
  const std::optional<hwp::EngineDocument> again = hwp::EngineDocument::fromBytes(*bytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text().find("문화체육관광부"), std::string::npos) << again->text();
  EXPECT_NE(again->text().find("교육부"), std::string::npos) << again->text();
  EXPECT_NE(again->text().find("배포 즉시 보도"), std::string::npos);
  // The text says nothing about the picture, so the same bytes are read a second time as records.
  const std::optional<hwp::Hwp5Document> records = hwp::Hwp5Document::fromBytes(*bytes);
  ASSERT_TRUE(records);
  int pictures = 0;
  // The comparison adds 1 for a record with tag 85 and 0 for others. The total must be exactly
  // one: zero would mean the logo was lost, two that it was doubled.
  for (const hwp::Hwp5Record& r : records->section(0)) pictures += r.tag == 85;
  EXPECT_EQ(pictures, 1) << "the logo stays";
}

}  // namespace
}  // namespace kestrowan::documents
