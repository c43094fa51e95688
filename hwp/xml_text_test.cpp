#include "hwp/xml_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/process_runner.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::hwp {
namespace {

TEST(XmlSafeText, LineBreaksKeptForbiddenCharactersDropped) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a\vb", "a\nb"},
      {"a\fb", "a\nb"},
      {"a\tb\r\nc", "a\tb\r\nc"},
      {std::string("a\0b", 3), "ab"},
      {"a\x01\x08\x1f" "b", "ab"},
      {"가\xEF\xBF\xBE나\xEF\xBF\xBF", "가나"},    // U+FFFE, U+FFFF
      {"x\xED\xA0\x80y\xED\xBF\xBFz", "xyz"},      // lone surrogates as CESU bytes
      {"\xC0\x80\xFF ok \xE2\x82", " ok "},          // overlong, stray and cut sequences
      {"😀 \xEF\xBF\xBD 한글", "😀 \xEF\xBF\xBD 한글"},  // U+FFFD itself is allowed
  };
  for (const Case& c : cases) EXPECT_EQ(xmlSafeText(c.in), c.want) << ::testing::PrintToString(c.in);
}

// Every XML part of the filled archive passes a strict parser (Python's expat), which refuses
// character references to forbidden characters that a lenient reader would let through.
TEST(XmlSafeText, AFilledDocumentStaysWellFormedXml) {
  kestrowan::testing::ScratchDir dir("xml_safe_fill");
  const std::string section =
      R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)"
      R"(<hp:p paraPrIDRef="1"><hp:run charPrIDRef="1"><hp:t>{{값}} / </hp:t><hp:ctrl><hp:fieldBegin id="1" type="CLICK_HERE" name="칸"/></hp:ctrl>)"
      R"(<hp:t/><hp:ctrl><hp:fieldEnd beginIDRef="1"/></hp:ctrl></hp:run></hp:p></hs:sec>)";
  const std::string bytes = testing::makeArchive({{"mimetype", "application/hwp+zip"},
                                                  {"Contents/header.xml", R"(<?xml version="1.0"?><hh:head xmlns:hh="urn:h"/>)"},
                                                  {"Contents/section0.xml", section}});
  const std::string hostile = std::string("첫줄\v둘째\f셋째\x01\x02\x1b끝\xEF\xBF\xBE\xED\xA0\x80") + '\0' + "!";
  std::optional<HwpxDocument> doc = HwpxDocument::fromBytes(bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->replaceAll("{{값}}", hostile, false), 1);
  EXPECT_TRUE(doc->putFieldText("칸", hostile));
  doc->appendText(hostile);
  const std::optional<std::string> saved = doc->toBytes();
  ASSERT_TRUE(saved);

  int parts = 0;
  for (const testing::ReadEntry& e : testing::readArchive(*saved)) {
    if (e.name.size() < 4 || e.name.compare(e.name.size() - 4, 4, ".xml") != 0) continue;
    const std::filesystem::path file = dir.path() / ("part" + std::to_string(parts++) + ".xml");
    std::ofstream(file, std::ios::binary) << e.data;
    base::ProcessOptions parse;
    parse.argv = {"python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])", file.string()};
    parse.timeout = std::chrono::seconds(30);
    const base::ProcessResult strict = base::runProcess(parse);
    EXPECT_TRUE(strict.success()) << e.name << ": " << strict.err;
  }
  EXPECT_EQ(parts, 2);
  // The vertical tab and the form feed became paragraph breaks; nothing else of the text was lost.
  const std::optional<HwpxDocument> reread = HwpxDocument::fromBytes(*saved);
  ASSERT_TRUE(reread);
  EXPECT_NE(reread->text().find("첫줄\r\n둘째\r\n셋째끝!"), std::string::npos) << reread->text();
}

}  // namespace
}  // namespace kestrowan::hwp
