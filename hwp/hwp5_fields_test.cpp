// Fields and named cells of forms saved by the word processor itself (tests/fixtures/realdocs),
// found and filled in both formats.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "hwp/engine_document.h"
#include "hwp/hwp5_compound_file.h"
#include "hwp/hwp5_document.h"
#include "hwp/hwp5_parameter_set.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::hwp {
namespace {

// Field names and field filling are tested from the bytes upward. Handwritten byte strings
// exercise the parameter set walk that yields a name, and then binary forms are filled through
// EngineDocument, saved, reopened and compared with the original. The last test does the same for
// HWPX, with a small archive built from XML strings. For the binary forms,
// expectOnlyParagraphsChanged takes the bytes before and after a fill and checks that the rest of
// the document survived it.
std::string realDocument(const std::string& name) {
  return kestrowan::testing::readWholeFile(std::string(KESTROWAN_REALDOCS) + "/" + name);
}

// Takes ints because a value such as 0xff would not fit a signed char in a braced list. Zero bytes
// are kept, where a string literal passed as a C string would end at the first one.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(Hwp5ParameterSet, TheFirstStringIsFoundPastOtherItemsAndDamageStopsTheWalk) {
  // In `name`, nullopt means that the walk found no string or hit damage, while u"" is a string of
  // length zero that was really there. In the first case 1b 02 is the set id, 01 00 the item
  // count, 00 00 00 40 the item id, 01 00 the string type and 02 00 the length in UTF-16 units,
  // followed by A and b.
  struct Case {
    const char* what;
    std::string data;
    std::optional<std::u16string> name;
  };
  // Set id 0x021b, item count, then items of a 4-byte id, a 2-byte type and the value.
  const Case cases[] = {
      {"as the word processor writes a name", bytes({0x1b, 2, 1, 0, 0, 0, 0, 0x40, 1, 0, 2, 0, 'A', 0, 'b', 0}), u"Ab"},
      {"a number before the string", bytes({0x1b, 2, 2, 0, 1, 0, 0, 0, 4, 0, 7, 7, 7, 7, 2, 0, 0, 0, 1, 0, 1, 0, 'x', 0}), u"x"},
      {"inside a nested set", bytes({0x1b, 2, 1, 0, 1, 0, 0, 0, 0, 0x80, 9, 0, 1, 0, 2, 0, 0, 0, 1, 0, 1, 0, 'n', 0}), u"n"},
      {"an empty name", bytes({0x1b, 2, 1, 0, 0, 0, 0, 0x40, 1, 0, 0, 0}), u""},
      {"a 2-byte item id is not the format", bytes({0x1b, 2, 1, 0, 0, 0x40, 1, 0, 2, 0, 'A', 0, 'b', 0}), std::nullopt},
      {"a length past the end", bytes({0x1b, 2, 1, 0, 0, 0, 0, 0x40, 1, 0, 0xff, 0x7f, 'A', 0}), std::nullopt},
      {"more items than data", bytes({0x1b, 2, 0xff, 0xff, 0, 0, 0, 0, 4, 0, 1, 2, 3, 4}), std::nullopt},
      {"an unknown type", bytes({0x1b, 2, 1, 0, 0, 0, 0, 0, 0x77, 0, 1, 0, 'x', 0}), std::nullopt},
      {"nothing", "", std::nullopt},
  };
  // Lengths and counts are checked against the bytes that remain: 0x7fff units with one present,
  // or 65535 items with one present, give nullopt. So does type 0x77, since a value of unknown
  // size cannot be skipped.
  for (const Case& c : cases) EXPECT_EQ(hwp5ParameterSetString(c.data), c.name) << c.what;

  // Sets nested past the bound end the walk instead of the stack.
  std::string deep;
  // Each round adds 10 bytes: a set with one item whose type, 0x8000, is another set. That makes
  // 5000 levels with no string at the bottom, so what counts is that the call returns.
  for (int i = 0; i < 5000; ++i) deep += bytes({0x1b, 2, 1, 0, 0, 0, 0, 0, 0, 0x80});
  EXPECT_EQ(hwp5ParameterSetString(deep), std::nullopt);
}

// Streams other than the body and the section's records outside paragraphs stay as they were.
void expectOnlyParagraphsChanged(const std::string& before, const std::string& after) {
  const std::optional<CompoundFile> a = CompoundFile::fromBytes(before), b = CompoundFile::fromBytes(after);
  ASSERT_TRUE(a && b);
  // Equal path lists come first because the loop dereferences both streams for each path. A failed
  // ASSERT leaves this helper only, and the calling test carries on.
  ASSERT_EQ(a->streamPaths(), b->streamPaths());
  for (const std::string& path : a->streamPaths()) {
    // rfind with position 0 tests for a prefix, so this skips the streams under BodyText/.
    if (path.rfind("BodyText/", 0) != 0) {
      EXPECT_EQ(*a->stream(path), *b->stream(path)) << path;
    }
  }
  const std::optional<Hwp5Document> x = Hwp5Document::fromBytes(before), y = Hwp5Document::fromBytes(after);
  ASSERT_TRUE(x && y);
  // Paragraph records are left out entirely, not just their data, because joining paragraphs
  // changes how many there are. What remains is compared in order, with the tag in front so that a
  // record of another type with equal data does not pass.
  auto others = [](const std::vector<Hwp5Record>& r) {
    std::vector<std::string> out;
    for (const Hwp5Record& rec : r)
      if (rec.tag != hwp5tag::kParaHeader && rec.tag != hwp5tag::kParaText && rec.tag != hwp5tag::kParaCharShape &&
          rec.tag != hwp5tag::kParaLineSeg && rec.tag != hwp5tag::kParaRangeTag)
        out.push_back(std::to_string(rec.tag) + ":" + rec.data);
    return out;
  };
  EXPECT_EQ(others(x->section(0)), others(y->section(0)));
}

TEST(Hwp5Fields, ClickHereFieldsOfARealFormAreListedAndFilledWithLineBreaks) {
  const std::string original = realDocument("hwp-getting_clickhere_text.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  const std::vector<std::string> names{"필드1", "필드2", "Table필드1", "멀티라인누름틀", "long"};
  EXPECT_EQ(doc->fieldNames(), names);
  // "멀티라인누름틀" spans three paragraphs; "long" spans two with a picture between them.
  for (const std::string& name : names) EXPECT_TRUE(doc->putFieldText(name, name + " 첫 줄\n둘째 줄")) << name;
  // Read after all five fills, so a fill that damaged an earlier one would show below.
  const std::string text = doc->text();
  for (const char* old : {"AA테스트 누름틀ABCD", "여러줄 문자열2", "롱 누름틀롱"}) EXPECT_EQ(text.find(old), std::string::npos) << old;
  const std::optional<std::string> saved = doc->toBytes("HWP");
  ASSERT_TRUE(saved);
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*saved);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), text);
  // A fill replaces what lies between a field's marks and leaves the field itself, so the same
  // names can be filled again in the saved file.
  EXPECT_EQ(again->fieldNames(), names);
  for (const std::string& name : names) EXPECT_NE(text.find(name + " 첫 줄\r\n둘째 줄"), std::string::npos) << name;
  EXPECT_NE(text.find("이다"), std::string::npos) << "text after a field's end stays: " << text;
}

TEST(Hwp5Fields, FillingFieldsWithinParagraphsChangesOnlyParagraphRecords) {
  const std::string original = realDocument("hwp-getting_clickhere_text.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  // Without "long", the field with a picture between its paragraphs. Filling "멀티라인누름틀" still joins
  // paragraphs, which the comparison below allows.
  for (const char* name : {"필드1", "필드2", "Table필드1", "멀티라인누름틀"}) EXPECT_TRUE(doc->putFieldText(name, "값\n줄")) << name;
  const std::optional<std::string> saved = doc->toBytes("HWP");
  ASSERT_TRUE(saved);
  expectOnlyParagraphsChanged(original, *saved);
}

// A field typed over two paragraphs whose second holds another field after the end mark
// (tests/e2e/hwp5_fixtures.mjs, read by the independent reader there): the paragraphs join,
// the second field's control and the text's shapes come along, and every place of both fields
// is filled.
TEST(Hwp5Fields, AFieldOverTwoParagraphsIsFilledWhenTheSecondHoldsAnotherField) {
  const std::string original = kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/clickhere_two_paragraphs.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(doc->fieldNames(), (std::vector<std::string>{"필드A", "필드B"}));
  EXPECT_TRUE(doc->putFieldText("필드A", "가을"));
  // 필드B is filled after the join made for 필드A, so its control must have moved into the joined
  // paragraph intact for this to find it.
  EXPECT_TRUE(doc->putFieldText("필드B", "겨울"));
  // The first line was two paragraphs before the fill. 필드A has three places and 필드B two.
  const std::string filled = "이 글의 인물은 가을 생태학자는 겨울 입니다.\r\n둘째 칸: 가을\r\n셋째 칸: 가을 / 겨울\r\n";
  EXPECT_EQ(doc->text(), filled);
  const std::optional<std::string> saved = doc->toBytes("HWP");
  ASSERT_TRUE(saved);
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*saved);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), filled);
  EXPECT_EQ(again->fieldNames(), (std::vector<std::string>{"필드A", "필드B"}));
  // The text after the end mark keeps the shape it had in the second paragraph.
  std::string section;
  // The binary document offers the same XML model as HWPX. format_raw prints without indentation
  // or line breaks, so the exact markup can be searched for.
  again->model().readXml([&](const pugi::xml_node&, const std::vector<pugi::xml_node>& roots) {
    std::ostringstream out;
    roots[0].print(out, "", pugi::format_raw);
    section = out.str();
  });
  EXPECT_NE(section.find(R"(charPrIDRef="1"><hp:t> 생태학자는 </hp:t>)"), std::string::npos) << section;
  expectOnlyParagraphsChanged(original, *saved);
}

// The word processor's own form: "멀티라인누름틀" runs over three paragraphs; each of its places
// takes the value.
TEST(Hwp5Fields, EveryPlaceOfARealFieldOverParagraphsIsFilled) {
  const std::string original = realDocument("hwp-getting_clickhere_text.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  const std::optional<Hwp5Document> records = Hwp5Document::fromBytes(original);
  ASSERT_TRUE(records);
  // The expected number is counted from the original's control headers, not written down, so it
  // follows the form itself.
  size_t places = 0;
  for (size_t i = 0; i < records->section(0).size(); ++i)
    if (records->section(0)[i].tag == hwp5tag::kCtrlHeader && hwp5FieldName(records->section(0), i) == "멀티라인누름틀") ++places;
  // With no places, the last check would compare zero with zero and prove nothing.
  ASSERT_GT(places, 0u);
  EXPECT_TRUE(doc->putFieldText("멀티라인누름틀", "채운 값"));
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*doc->toBytes("HWP"));
  ASSERT_TRUE(again);
  const std::string text = again->text();
  size_t found = 0;
  // The value cannot overlap itself, so stepping one byte on counts each copy once. Landing inside
  // a UTF-8 character does no harm, since the value's first byte never matches a continuation
  // byte.
  for (size_t at = text.find("채운 값"); at != std::string::npos; at = text.find("채운 값", at + 1)) ++found;
  EXPECT_EQ(found, places) << text;
}

TEST(Hwp5Fields, NamedCellsAreListedInOrderAndEachFillIsTheCellsWholeText) {
  const std::string original = realDocument("hwp-inserting_image_cell.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->fieldNames(), (std::vector<std::string>{"필드2", "필드3", "필드1"}));
  // 필드1 comes last in the document but is filled first, so a fill must not rely on document order.
  EXPECT_TRUE(doc->putFieldText("필드1", "첫째 칸\n둘째 줄"));
  EXPECT_TRUE(doc->putFieldText("필드3", "셋"));
  EXPECT_FALSE(doc->putFieldText("필드9", "x"));
  const std::optional<std::string> saved = doc->toBytes("HWP");
  ASSERT_TRUE(saved);
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*saved);
  ASSERT_TRUE(again);
  const std::string text = again->text();
  EXPECT_NE(text.find("셋"), std::string::npos) << text;
  EXPECT_NE(text.find("첫째 칸\r\n둘째 줄"), std::string::npos) << text;
  EXPECT_LT(text.find("셋"), text.find("첫째 칸")) << "필드3 is in the first row, 필드1 in the second";
  // A cell's name sits in its list header, which is not a paragraph record, so this also checks
  // that the named cells kept their headers byte for byte.
  expectOnlyParagraphsChanged(original, *saved);
}

// `body` goes in unescaped and must be well-formed XML. pugixml does not resolve namespaces, so
// elements are known by the literal prefixes hs: and hp:.
std::string hwpxSection(const std::string& body) {
  return testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"/>)"},
       {"Contents/section0.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + body + "</hs:sec>"}});
}

// Empty `paragraphs` gives a cell whose list has nothing to write in, and an empty `name` gives an
// unnamed cell.
std::string cell(const std::string& name, const std::string& paragraphs) {
  return R"(<hp:tc name=")" + name + R"("><hp:subList>)" + paragraphs + "</hp:subList></hp:tc>";
}

// `shape` marks the run, so a test can tell which paragraph's formatting a filled cell kept.
std::string para(const std::string& text, int shape = 1) {
  return R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef=")" + std::to_string(shape) + R"("><hp:t>)" + text +
         "</hp:t></hp:run></hp:p>";
}

TEST(HwpxFields, CellsOfOneNameAreListedOnceAndAllFilledKeepingTheFirstParagraphsShape) {
  // 성명 appears in both rows, first with two paragraphs and shape 7, then empty with shape 1. The
  // other cells are one without a name, one with empty text, one with only a picture and one
  // without paragraphs.
  const std::string table = R"(<hp:p><hp:run><hp:tbl><hp:tr>)" + cell("성명", para("옛 값", 7) + para("둘째 문단")) +
                            cell("", para("머리")) + cell("학교", para("")) + "</hp:tr><hp:tr>" +
                            cell("성명", para("")) + cell("사진", R"(<hp:p><hp:run><hp:pic/></hp:run></hp:p>)") + cell("빈 목록", "") +
                            R"(</hp:tr></hp:tbl></hp:run></hp:p>)";
  // A hyperlink is stored as a field with a name too, but it is no place to fill in, so 누리집 must
  // be missing from the names.
  const std::string link = R"(<hp:p><hp:run><hp:ctrl><hp:fieldBegin type="HYPERLINK" name="누리집"/></hp:ctrl></hp:run></hp:p>)";
  std::optional<HwpxDocument> doc = HwpxDocument::fromBytes(hwpxSection(table + link));
  ASSERT_TRUE(doc);
  // A cell with no paragraph to write in is not offered.
  EXPECT_EQ(doc->fieldNames(), (std::vector<std::string>{"성명", "학교", "사진"}));
  EXPECT_FALSE(doc->putFieldText("빈 목록", "x"));
  EXPECT_TRUE(doc->putFieldText("성명", "김하늘\n(3학년)"));
  // A picture's cell keeps its picture, and the text follows it.
  EXPECT_TRUE(doc->putFieldText("사진", "x"));
  const std::optional<std::string> saved = doc->toBytes();
  ASSERT_TRUE(saved);
  const std::optional<HwpxDocument> again = HwpxDocument::fromBytes(*saved);
  ASSERT_TRUE(again);
  const std::string text = again->text();
  EXPECT_EQ(text.find("옛 값"), std::string::npos);
  // The value replaces the cell's whole text, so the second paragraph's words must go as well as
  // the first's.
  EXPECT_EQ(text.find("둘째 문단"), std::string::npos);
  // If the first search fails, npos + 1 wraps to 0 and the second search fails too, so checking
  // `second` covers both cells.
  size_t first = text.find("김하늘"), second = text.find("김하늘", first + 1);
  EXPECT_NE(second, std::string::npos) << text;
  std::string section;
  again->readXml([&](const pugi::xml_node&, const std::vector<pugi::xml_node>& roots) {
    std::ostringstream out;
    roots[0].print(out, "", pugi::format_raw);
    section = out.str();
  });
  // Shape 7 comes from the cell's first paragraph, and the newline in the value becomes a
  // lineBreak element inside the same text element.
  EXPECT_NE(section.find(R"(<hp:run charPrIDRef="7"><hp:t>김하늘<hp:lineBreak/>(3학년)</hp:t>)"), std::string::npos) << section;
  // The text joins the picture's own run, which had no charPrIDRef and gets none.
  EXPECT_NE(section.find(R"(<hp:run><hp:pic/><hp:t>x</hp:t></hp:run>)"), std::string::npos) << section;
}

}  // namespace
}  // namespace kestrowan::hwp
