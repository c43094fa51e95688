// Table captions and their automatic numbers, in a binary document (tests/e2e/hwp5_fixtures.mjs)
// and its HWPX twin, and in a shape's caption saved by the word processor itself: each caption
// once, numbered, before or after its table as its side puts it, in the text, the Markdown and
// the PDF.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <string>

#include "documents/hwpx_markdown.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

std::string pdfText(const std::string& pdf) {
  // Poppler works on the caller's bytes without copying them, so pdf has to outlive doc; as a
  // parameter it does. A PDF that cannot be loaded leaves doc null, the loop does not run and the
  // result is empty.
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  std::string out;
  for (int i = 0; doc && i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // The UTF-8 comes as a byte vector with no closing zero, so it is copied by its range and not
    // as a C string.
    const poppler::byte_array bytes = page->text().to_utf8();
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

std::string p(const std::string& inner) { return R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef="0">)" + inner + "</hp:run></hp:p>"; }

// The binary fixture's content as the word processor writes it in HWPX.
std::string hwpxTwin() {
  std::string body = p("<hp:t>앞 문단</hp:t>");
  // The first element spells out std::pair so that the list's type can be deduced; the others
  // convert to it.
  for (const auto& [side, title] : {std::pair{"TOP", "위쪽"}, {"BOTTOM", "아래쪽"}, {"LEFT", "왼쪽"}, {"RIGHT", "오른쪽"}}) {
    const std::string t = title;
    auto cell = [&](const std::string& text, int col) {
      return "<hp:tc><hp:subList>" + p("<hp:t>" + text + "</hp:t>") + R"(</hp:subList><hp:cellAddr colAddr=")" + std::to_string(col) +
             R"(" rowAddr="0"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="14000" height="2000"/></hp:tc>)";
    };
    // Each caption is written before the table's rows whatever its side, so only the side
    // attribute can put it below. Each autoNum also says num="1", while the test expects 1 to 4:
    // the numbers have to come from counting the tables, not from that attribute.
    body += p(R"(<hp:tbl rowCnt="1" colCnt="2"><hp:caption side=")" + std::string(side) + R"(" width="8504" gap="850"><hp:subList>)" +
              p(R"(<hp:t>표 </hp:t><hp:ctrl><hp:autoNum num="1" numType="TABLE"><hp:autoNumFormat type="DIGIT"/></hp:autoNum></hp:ctrl><hp:t> )" + t +
                "</hp:t>") +
              "</hp:subList></hp:caption><hp:tr>" + cell(t + " 왼칸", 0) + cell(t + " 오른칸", 1) + "</hp:tr></hp:tbl><hp:t/>");
  }
  body += p("<hp:t>뒤 문단</hp:t>");
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"><hh:beginNum page="1" pic="1" tbl="1" equation="1"/></hh:head>)"},
       {"Contents/section0.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + body + "</hs:sec>"}});
}

TEST(Captions, EachCaptionOnceWithItsNumberBeforeOrAfterItsTableInBothFormats) {
  // TOP and LEFT captions stand above their cells, BOTTOM and RIGHT below, and the numbers follow
  // the order of the tables. The second table thus gives its two cells first and then "표 2 아래쪽".
  // The text ends its lines with CRLF and gives each cell a line; the Markdown uses LF and puts a
  // row's cells on one line.
  const std::string text =
      "앞 문단\r\n\r\n표 1 위쪽\r\n위쪽 왼칸\r\n위쪽 오른칸\r\n\r\n아래쪽 왼칸\r\n아래쪽 오른칸\r\n표 2 아래쪽\r\n\r\n"
      "표 3 왼쪽\r\n왼쪽 왼칸\r\n왼쪽 오른칸\r\n\r\n오른쪽 왼칸\r\n오른쪽 오른칸\r\n표 4 오른쪽\r\n뒤 문단\r\n";
  const std::string markdown =
      "앞 문단\n\n표 1 위쪽\n\n| 위쪽 왼칸 | 위쪽 오른칸 |\n| --- | --- |\n\n| 아래쪽 왼칸 | 아래쪽 오른칸 |\n| --- | --- |\n\n표 2 아래쪽\n\n"
      "표 3 왼쪽\n\n| 왼쪽 왼칸 | 왼쪽 오른칸 |\n| --- | --- |\n\n| 오른쪽 왼칸 | 오른쪽 오른칸 |\n| --- | --- |\n\n표 4 오른쪽\n\n뒤 문단\n";
  // Both documents go through the same checks against the same expected strings; the format read
  // from the document only labels a failure.
  for (const std::string& bytes : {kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/captions.hwp"), hwpxTwin()}) {
    const std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(bytes);
    ASSERT_TRUE(doc);
    const char* format = doc->isBinaryHwp() ? "HWP" : "HWPX";
    EXPECT_EQ(doc->text(), text) << format;
    EXPECT_EQ(hwpxMarkdown(doc->model()), markdown) << format;
    // The page has no text beside a table: captions on the left go above, on the right below.
    const std::string printed = pdfText(*hwp::HwpxLayout(doc->model()).pdf());
    // Each search starts one byte past the start of the previous match, so a line printed too
    // early is not found and the order is checked along with the presence.
    size_t at = 0;
    for (const char* line : {"앞 문단", "표 1 위쪽", "위쪽 왼칸", "아래쪽 왼칸", "표 2 아래쪽", "표 3 왼쪽", "왼쪽 왼칸", "오른쪽 왼칸", "표 4 오른쪽", "뒤 문단"}) {
      const size_t found = printed.find(line, at);
      EXPECT_NE(found, std::string::npos) << format << ": " << line << " in order in " << printed;
      if (found != std::string::npos) at = found + 1;
      // Looks for a second copy after the match. When the line was not found in order, npos + 1
      // wraps to 0 and the whole text is searched, so a line out of its place fails here too,
      // while one missing altogether fails only the check above.
      EXPECT_EQ(printed.find(line, found + 1), std::string::npos) << format << ": " << line << " once";
    }
  }
}

TEST(Captions, AShapesCaptionSavedByTheWordProcessorKeepsItsNumber) {
  const std::optional<hwp::EngineDocument> doc =
      hwp::EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_REALDOCS) + "/hwpx-SimpleRectangle.hwpx"));
  ASSERT_TRUE(doc);
  // Only the presence of the numbered label is asked, in the text and in the Markdown, not its
  // place beside the shape.
  EXPECT_NE(doc->text().find("그림 1"), std::string::npos) << doc->text();
  EXPECT_NE(hwpxMarkdown(doc->model()).find("그림 1"), std::string::npos);
}

}  // namespace
}  // namespace kestrowan::documents
