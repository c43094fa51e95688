// Ruby keeps its main text (in both formats) and text art its text, in the text, the Markdown and (for ruby) the
// page; the word processor's private-use symbols, which no font draws, stay off the page.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <string>

#include "documents/hwpx_markdown.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

// Lays the document out as a PDF and reads back the text of its first page, so the result is what
// was drawn and not what the model holds.
std::string printedText(const hwp::HwpxDocument& doc) {
  const std::optional<std::string> pdf = hwp::HwpxLayout(doc).pdf();
  // Poppler uses this buffer without copying it, so the PDF string must outlive the document.
  // Declaring it first means it is destroyed last.
  std::unique_ptr<poppler::document> file(poppler::document::load_from_raw_data(pdf->data(), static_cast<int>(pdf->size())));
  std::unique_ptr<poppler::page> page(file->create_page(0));
  const poppler::byte_array bytes = page->text().to_utf8();
  return {bytes.begin(), bytes.end()};
}

// Wraps the contents of one run in the smallest archive these tests need: a mimetype entry and one
// section with one paragraph.
std::string withBody(const std::string& run) {
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p"><hp:p><hp:run>)" +
                                     run + "</hp:run></hp:p></hs:sec>"}});
}

TEST(RubyAndTextArt, TheirTextComesOutAndPrivateUseSymbolsStayOffThePage) {
  const std::string dir = std::string(KESTROWAN_REALDOCS) + "/";
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;
    const char* markdown;
    const char* printed;  // nullptr: drawings are left off the page
  };
  // Text ends its lines with CR LF and Markdown with LF. Text art of two lines becomes a single
  // Markdown line, joined by a space.
  const Case cases[] = {
      {"ruby saved by the word processor", kestrowan::testing::readWholeFile(dir + "hwpx-SimpleDutmal.hwpx"), "테스트_본말\r\n", "테스트_본말\n", "테스트_본말"},
      {"text art saved by the word processor", kestrowan::testing::readWholeFile(dir + "hwpx-SimpleTextArt.hwpx"), "hwpx 라이브러리 테스트 입니다.\r\nneolord\r\n",
       "hwpx 라이브러리 테스트 입니다. neolord\n", nullptr},
      {"ruby among text", withBody(R"(<hp:t>앞 </hp:t><hp:dutmal><hp:mainText>漢字</hp:mainText><hp:subText>한자</hp:subText></hp:dutmal><hp:t> 뒤</hp:t>)"),
       "앞 漢字 뒤\r\n", "앞 漢字 뒤\n", "앞 漢字 뒤"},
      {"ruby of a binary document", kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/ruby.hwp"), "앞 漢字 뒤\r\n",
       "앞 漢字 뒤\n", "앞 漢字 뒤"},
      {"a private-use symbol", withBody("<hp:t>점\xEE\x80\x80수</hp:t>"), "점\xEE\x80\x80수\r\n", "점\xEE\x80\x80수\n", "점수"},
  };
  for (const Case& c : cases) {
    // Both formats open through the same call, and the binary file also yields a model that the
    // Markdown and layout code accept.
    const std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(c.bytes);
    ASSERT_TRUE(doc) << c.what;
    // Compared whole, so the small reading beside the ruby text, 한자 in two of the cases, must be
    // absent.
    EXPECT_EQ(doc->text(), c.text) << c.what;
    EXPECT_EQ(hwpxMarkdown(doc->model()), c.markdown) << c.what;
    const std::string printed = printedText(doc->model());
    if (c.printed) EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << ": " << printed;
    // Checked in all cases, though just the last one contains the symbol: it stays in that case's
    // text and Markdown, and the page prints 점수 with nothing between.
    EXPECT_EQ(printed.find("\xEE\x80\x80"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace kestrowan::documents
