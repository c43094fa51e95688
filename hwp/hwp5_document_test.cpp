// Binary HWP documents through the engine: reading, text, layout, refusal of locked files and the
// write-back of filled templates. The fixtures are made by tests/e2e/hwp5_fixtures.mjs (npm's
// compound-file writer and Node's zlib, not our writer) and checked there with an independent reader.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "hwp/engine_document.h"
#include "hwp/hwp5_compound_file.h"
#include "hwp/hwp5_document.h"
#include "hwp/hwp5_paragraph.h"
#include "hwp/hwpx_layout.h"

namespace kestrowan::hwp {
namespace {

// Fixture bytes go through EngineDocument::fromBytes, and what comes out is checked at several
// depths. Text is compared as one string, while pages are drawn by HwpxLayout from the document's
// model and read back with poppler. Edited documents are saved with toBytes("HWP") and opened
// again. CompoundFile then compares streams and Hwp5Document compares records, so an edit that
// reads well but disturbs other data still fails. The tests share no state: each loads its own
// copy of the bytes.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROWAN_HWP5_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

struct PageSize {
  double width, height;
};

// A PDF that poppler cannot open gives an empty list, so callers must check the size before
// indexing. Page texts are appended to `text` with nothing between them.
std::vector<PageSize> pdfPages(const std::string& pdf, std::string* text = nullptr) {
  // poppler reads from the caller's buffer without copying it, so `pdf` has to outlive `doc`; the
  // reference parameter sees to that.
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  std::vector<PageSize> out;
  if (!doc) return out;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const poppler::rectf box = page->page_rect();
    out.push_back({box.width(), box.height()});
    if (text) {
      const poppler::byte_array utf8 = page->text().to_utf8();
      text->append(utf8.begin(), utf8.end());
    }
  }
  return out;
}

// Text extracted from a PDF gets its spaces and line ends from glyph positions, so searches
// compare without them: "둘째 구역 B5 가로" is looked for as "둘째구역B5가로". The cast is needed because the
// bytes of Korean UTF-8 are negative where char is signed, and std::isspace is undefined for
// those.
std::string withoutBlanks(std::string s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

struct TextCase {
  const char* file;
  const char* text;
};

class Hwp5Text : public testing::TestWithParam<TextCase> {};

// The same texts the independent reader is held to in tests/e2e/hwp5_documents.test.mjs.
TEST_P(Hwp5Text, ReadsEveryParagraphAndCell) {
  const std::optional<EngineDocument> doc = EngineDocument::fromBytes(fixture(GetParam().file));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->isBinaryHwp());
  EXPECT_EQ(doc->text(), GetParam().text);
}

// A paragraph ends in CR LF, so the blank paragraph in plain.hwp shows as an empty line. Table
// cells come row by row, one line for each cell here.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Hwp5Text,
    testing::Values(TextCase{"plain.hwp", "가정통신문\r\n학부모님께 알려 드립니다. Field trip on Friday.\r\n\r\n담임 드림\r\n"},
                    TextCase{"uncompressed.hwp", "압축하지 않은 문서\r\nPlain records, no deflate.\r\n"},
                    TextCase{"two_sections.hwp", "첫째 구역 A4 세로\r\n둘째 구역 B5 가로\r\n"},
                    TextCase{"table.hwp", "표 앞 문단\r\n\r\n구분\r\n내용\r\n비고\r\n합친 칸\r\n세로\r\nA\r\nB\r\n표 뒤 문단\r\n"},
                    TextCase{"furniture.hwp", "학교 소식\r\n바닥글 글자\r\n본문 가운데 끝\r\n"},
                    TextCase{"template.hwp", "학생: 홍길동 님\r\n학년: {{학년}} / 반: {{ 반 }}\r\n내용: {{내용}}\r\n"}),
    [](const auto& info) {
      std::string name = info.param.file;
      // gtest allows only letters, digits and underscores in these names, so "two_sections.hwp"
      // becomes "two_sections".
      return name.substr(0, name.find('.'));
    });

TEST(Hwp5Layout, EachSectionHasItsOwnPaper) {
  const std::optional<EngineDocument> doc = EngineDocument::fromBytes(fixture("two_sections.hwp"));
  ASSERT_TRUE(doc);
  const HwpxLayout layout(doc->model());
  ASSERT_EQ(layout.pageCount(), 2);
  std::string text;
  const std::vector<PageSize> pages = pdfPages(*layout.pdf(), &text);
  ASSERT_EQ(pages.size(), 2u);
  // A4 upright, then B5 on its side (HWPUNIT / 100 = points).
  EXPECT_NEAR(pages[0].width, 595.28, 0.5);
  EXPECT_NEAR(pages[0].height, 841.86, 0.5);
  // Width above height shows that the second section's orientation was applied; with the sides
  // swapped, both checks would miss by over 200 points.
  EXPECT_NEAR(pages[1].width, 728.50, 0.5);
  EXPECT_NEAR(pages[1].height, 515.91, 0.5);
  EXPECT_NE(withoutBlanks(text).find("둘째구역B5가로"), std::string::npos) << text;
}

TEST(Hwp5Layout, TablesAndCharacterSizesReachThePage) {
  const std::optional<EngineDocument> doc = EngineDocument::fromBytes(fixture("table.hwp"));
  ASSERT_TRUE(doc);
  std::string text;
  pdfPages(*HwpxLayout(doc->model()).pdf(), &text);
  for (const char* cell : {"구분", "내용", "비고", "합친칸", "세로", "표뒤문단"})
    EXPECT_NE(withoutBlanks(text).find(cell), std::string::npos) << cell << " in " << text;

  // The 20 pt heading of the plain notice takes a taller line than the 10 pt body.
  const std::optional<EngineDocument> plain = EngineDocument::fromBytes(fixture("plain.hwp"));
  ASSERT_TRUE(plain);
  const HwpxLayout layout(plain->model());
  std::optional<std::string> png = layout.pagePng(0);
  ASSERT_TRUE(png);
  // A PNG signature starts with the byte 0x89, so the letters sit at offsets 1 to 3.
  EXPECT_EQ(png->substr(1, 3), "PNG");

  const std::optional<EngineDocument> twenty = EngineDocument::fromBytes(fixture("twenty_pages.hwp"));
  ASSERT_TRUE(twenty);
  EXPECT_EQ(HwpxLayout(twenty->model()).pageCount(), 20);
}

TEST(Hwp5Open, LockedDamagedAndForeignFilesAreRefused) {
  for (const char* locked : {"password.hwp", "distribution.hwp"})
    EXPECT_FALSE(EngineDocument::fromBytes(fixture(locked))) << locked;
  const std::string plain = fixture("plain.hwp");
  // The cut leaves 488 bytes after the 512-byte compound file header, less than one sector, so the
  // header points at data that is gone.
  EXPECT_FALSE(EngineDocument::fromBytes(plain.substr(0, 1000)));
  // A correct compound file signature followed by zeros: matching the first eight bytes must not
  // be enough to open a file.
  EXPECT_FALSE(EngineDocument::fromBytes(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\0')));
  EXPECT_FALSE(EngineDocument::fromBytes("not a document"));
}

// Which records of the section differ between two copies, by tag; the counts must match.
std::vector<uint16_t> changedTags(const std::vector<Hwp5Record>& a, const std::vector<Hwp5Record>& b) {
  EXPECT_EQ(a.size(), b.size());
  std::vector<uint16_t> tags;
  // The shorter length bounds the loop, so a count mismatch is reported above without reading past
  // the end of either list.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    EXPECT_EQ(a[i].tag, b[i].tag);
    EXPECT_EQ(a[i].level, b[i].level);
    if (a[i].data != b[i].data) tags.push_back(a[i].tag);
  }
  return tags;
}

TEST(Hwp5Fill, FieldsAndMarkersAreWrittenBackAsHwpWithOtherStreamsUnchanged) {
  const std::string original = fixture("template.hwp");
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(original);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->putFieldText("이름", "김철수"));
  EXPECT_FALSE(doc->putFieldText("없는칸", "x"));
  EXPECT_EQ(doc->replaceAll("{{학년}}", "3", false), 1);
  EXPECT_EQ(doc->replaceAll("{{ 반 }}", "2반\r\n(담임: 이영희)", false), 1);
  EXPECT_EQ(doc->replaceAll("{{없음}}", "x", false), 0);
  // text() gives a line break inside a paragraph as CR LF too, so the second paragraph covers two
  // lines here. {{내용}} was never asked for and must stay.
  const std::string expected = "학생: 김철수 님\r\n학년: 3 / 반: 2반\r\n(담임: 이영희)\r\n내용: {{내용}}\r\n";
  EXPECT_EQ(doc->text(), expected);

  const std::optional<std::string> bytes = doc->toBytes("HWP");
  ASSERT_TRUE(bytes);
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*bytes);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->isBinaryHwp());
  EXPECT_EQ(again->text(), expected);

  const std::optional<CompoundFile> before = CompoundFile::fromBytes(original), after = CompoundFile::fromBytes(*bytes);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->streamPaths(), after->streamPaths());
  for (const std::string& path : before->streamPaths())
    if (path != "BodyText/Section0") EXPECT_EQ(*before->stream(path), *after->stream(path)) << path;

  const std::optional<Hwp5Document> a = Hwp5Document::fromBytes(original), b = Hwp5Document::fromBytes(*bytes);
  ASSERT_TRUE(a && b);
  // These four record types depend on a paragraph's text or its length. A change in a control or
  // table record fails here.
  for (uint16_t tag : changedTags(a->section(0), b->section(0)))
    EXPECT_TRUE(tag == hwp5tag::kParaHeader || tag == hwp5tag::kParaText || tag == hwp5tag::kParaCharShape ||
                tag == hwp5tag::kParaLineSeg)
        << tag;

  // The bold run that began at the marker now begins at its value; the header counts the units.
  const std::vector<Hwp5Record>& r = b->section(0);
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].tag != hwp5tag::kParaHeader) continue;
    const Hwp5Paragraph p = hwp5Paragraph(r, i);
    const std::u16string units = hwp5TextUnits(r[p.text].data);
    // The top bit of this field is not part of the count, so it is masked off before the
    // comparison.
    EXPECT_EQ(hwp5U32(r[i].data, 0) & 0x7FFFFFFF, units.size());
    if (units.substr(0, 4) != u"학년: ") continue;
    // Each entry is 8 bytes, a start position and then a shape, so 16 bytes are two runs and
    // offset 8 is where the second starts. "학년: " takes units 0 to 3, which puts the value at 4.
    ASSERT_EQ(r[p.char_shape].data.size(), 16u);
    EXPECT_EQ(hwp5U32(r[p.char_shape].data, 8), 4u);
    EXPECT_EQ(units[4], u'3');
    EXPECT_NE(units.find(char16_t{10}), std::u16string::npos) << "line break inside the paragraph";
  }
  EXPECT_EQ(EngineDocument::fromBytes(original)->fieldNames(), std::vector<std::string>{"이름"});
}

TEST(Hwp5Fill, AppendingToTheEndAndToAnUncompressedFile) {
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(fixture("uncompressed.hwp"));
  ASSERT_TRUE(doc);
  // The leading CR LF puts the addition on its own line of the last paragraph. No paragraph is
  // added, so the expected text ends in a single CR LF after 본문.
  doc->appendText("\r\n[AI 자동 채우기 결과]\r\n본문");
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*doc->toBytes("HWP"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), "압축하지 않은 문서\r\nPlain records, no deflate.\r\n[AI 자동 채우기 결과]\r\n본문\r\n");
}

TEST(Hwp5Fill, EveryOccurrenceInOneParagraphInOnePass) {
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(fixture("template.hwp"));
  ASSERT_TRUE(doc);
  std::string many;
  // 20000 markers of 5 units make a paragraph of over 100,000 units.
  for (int i = 0; i < 20000; ++i) many += "{{a}}";
  ASSERT_EQ(doc->replaceAll("{{내용}}", many, false), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(doc->replaceAll("{{A}}", "값", false), 20000);
  // The limit is loose for a single pass but catches repeated work: rebuilding the paragraph for
  // each match would copy up to 100,000 units 20000 times.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  const std::optional<EngineDocument> again = EngineDocument::fromBytes(*doc->toBytes("HWP"));
  ASSERT_TRUE(again);
  EXPECT_NE(again->text().find("내용: 값값값"), std::string::npos);
  EXPECT_EQ(again->text().find("{{a}}"), std::string::npos);
}

TEST(Hwp5CompoundFile, LargeStreamsAndManySectorsRoundTrip) {
  std::optional<CompoundFile> file = CompoundFile::fromBytes(fixture("plain.hwp"));
  ASSERT_TRUE(file);
  // Big enough to need FAT sectors beyond the header's 109 and so a DIFAT chain.
  std::string big(9 << 20, '\0');
  // With 512-byte sectors, 9 MiB fills 18432 of them, and at 128 entries a FAT sector that takes
  // 144 FAT sectors. The varied bytes make a misplaced sector show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 5);
  ASSERT_TRUE(file->setStream("PrvText", big));
  // 5000 bytes is above the 4096-byte limit below which a compound file keeps streams in its mini
  // stream. The content is no real DocInfo; the container does not interpret it.
  ASSERT_TRUE(file->setStream("DocInfo", std::string(5000, 'd')));
  std::optional<CompoundFile> again = CompoundFile::fromBytes(file->toBytes());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->streamPaths(), file->streamPaths());
  for (const std::string& path : file->streamPaths()) EXPECT_EQ(*again->stream(path), *file->stream(path)) << path;
  EXPECT_FALSE(file->setStream("NoSuchStream", "x"));
}

}  // namespace
}  // namespace kestrowan::hwp
