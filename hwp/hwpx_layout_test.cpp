/*
 * Builds small HWPX archives from XML fragments, lays them out and checks the finished PDF or PNG
 * bytes rather than the layout's inner state. The fragments are joined by document into an
 * archive, parse turns that into a model, and HwpxLayout turns the model into pages. PDFs go to a
 * scratch directory and are read back with pdftotext and pdfinfo, so both tools must be installed;
 * page images are checked by their header bytes or decoded with libpng. One test drives the
 * automation objects instead, and two also open binary fixtures found under
 * KESTROWAN_HWP5_FIXTURES.
 */
#include "hwp/hwpx_layout.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/process_runner.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::hwp {
namespace {

namespace fs = std::filesystem;

// kHeader is a constant built from this one at start-up, so kDecl has to stay defined above it.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)";
const std::string kSecOpen =
    R"(<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">)";
// charPr 0 is 10 pt, 1 is 20 pt bold.
const std::string kHeader = kDecl +
    R"(<hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head"><hh:refList><hh:charProperties>)"
    R"(<hh:charPr id="0" height="1000"/><hh:charPr id="1" height="2000"><hh:bold/></hh:charPr></hh:charProperties>)"
    R"(<hh:paraProperties><hh:paraPr id="0"><hh:lineSpacing type="PERCENT" value="160"/></hh:paraPr></hh:paraProperties>)"
    R"(</hh:refList></hh:head>)";

// The text goes in as raw XML, so a caller can place elements such as hp:fwSpace inside it, and a
// literal ampersand or angle bracket would have to arrive already escaped. The character shape
// must be 0 or 1, the two that kHeader defines.
std::string para(const std::string& text, int char_pr = 0, bool page_break = false) {
  return std::string(R"(<hp:p paraPrIDRef="0" pageBreak=")") + (page_break ? "1" : "0") + R"("><hp:run charPrIDRef=")" +
         std::to_string(char_pr) + R"("><hp:t>)" + text + "</hp:t></hp:run></hp:p>";
}

// Sizes are in hundredths of a point, 7200 to the inch: 59528 by 84186 is 210 by 297 mm, and the
// side margins of 8504 are 30 mm. The settings sit in a paragraph without text, which callers put
// in front of the section's other content.
std::string pageSetup(int width, int height) {
  return R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:secPr><hp:pagePr width=")" + std::to_string(width) +
         R"(" height=")" + std::to_string(height) +
         R"(" gutterType="LEFT_ONLY"><hp:margin left="8504" right="8504" top="5668" bottom="4252" header="4252" footer="4252"/>)"
         R"(</hp:pagePr></hp:secPr></hp:run></hp:p>)";
}

// Two cells of width 10000 over one cell that spans both columns, hence its width of 20000 and the
// missing cell at column 1 of the second row.
const std::string kTable =
    R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:tbl rowCnt="2" colCnt="2"><hp:tr>)"
    R"(<hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>과목</hp:t></hp:run></hp:p></hp:subList>)"
    R"(<hp:cellAddr colAddr="0" rowAddr="0"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="10000" height="1000"/></hp:tc>)"
    R"(<hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>점수</hp:t></hp:run></hp:p></hp:subList>)"
    R"(<hp:cellAddr colAddr="1" rowAddr="0"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="10000" height="1000"/></hp:tc>)"
    R"(</hp:tr><hp:tr><hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>국어와 문학</hp:t></hp:run></hp:p></hp:subList>)"
    R"(<hp:cellAddr colAddr="0" rowAddr="1"/><hp:cellSpan colSpan="2" rowSpan="1"/><hp:cellSz width="20000" height="1000"/></hp:tc>)"
    R"(</hp:tr></hp:tbl></hp:run></hp:p>)";

// The strings become Contents/section0.xml, section1.xml and so on in the order given. They share
// kHeader, so a paragraph in any section can refer to its character and paragraph shapes.
std::string document(const std::vector<std::string>& sections) {
  testing::ArchiveEntries entries{{"mimetype", "application/hwp+zip"}, {"Contents/header.xml", kHeader}};
  for (size_t i = 0; i < sections.size(); ++i)
    entries.push_back({"Contents/section" + std::to_string(i) + ".xml", kDecl + kSecOpen + sections[i] + "</hs:sec>"});
  return testing::makeArchive(entries);
}

HwpxDocument parse(const std::string& bytes) {
  std::optional<HwpxDocument> doc = HwpxDocument::fromBytes(bytes);
  EXPECT_TRUE(doc);
  return std::move(*doc);
}

class HwpxLayoutTest : public ::testing::Test {
 public:
  // The PDF's text as poppler reads it back, blanks and line ends removed.
  std::string pdfText(const std::string& pdf) {
    const fs::path file = dir_ / "out.pdf";
    // The stream is a temporary, closed at the end of this statement, so the bytes are flushed
    // before pdftotext opens the file.
    std::ofstream(file, std::ios::binary) << pdf;
    base::ProcessOptions o;
    o.argv = {"pdftotext", "-layout", file.string(), "-"};
    o.timeout = std::chrono::seconds(30);
    base::ProcessResult r = base::runProcess(o);
    EXPECT_EQ(r.exit_code, 0) << r.error << r.err;
    std::string out;
    // Where the lines wrap and how far apart the words stand depend on fonts and on pdftotext's
    // spacing. Without blanks, line ends and the form feeds between pages, a phrase is found even
    // when it runs over a line or page end. Expected strings must therefore be written without
    // blanks too.
    for (char c : r.out)
      if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
  }
  int pdfPages(const std::string& pdf) {
    const fs::path file = dir_ / "pages.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    base::ProcessOptions o;
    o.argv = {"pdfinfo", file.string()};
    o.timeout = std::chrono::seconds(30);
    base::ProcessResult r = base::runProcess(o);
    const size_t at = r.out.find("Pages:");
    // Skips the six characters of the label; stoi passes over the padding behind it and stops
    // after the digits. The -1 for output without a page count can't equal a real count, so the
    // caller's comparison fails.
    return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
  }

  kestrowan::testing::ScratchDir scratch_{"hwpx_layout"};
  // Bound to scratch_'s path, so scratch_ must stay declared above it: members are initialised in
  // the order of their declaration.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(HwpxLayoutTest, KoreanParagraphAndTableReadBackFromThePdf) {
  HwpxDocument doc = parse(document({pageSetup(59528, 84186) + para("가정통신문", 1) + para("학생들의 안전한 귀가를 위해 협조 부탁드립니다.") + kTable}));
  HwpxLayout layout(doc);
  EXPECT_EQ(layout.pageCount(), 1);
  // With the variable set to a file name, a copy of the first page's image is kept there. None of
  // the expectations depend on it.
  if (const char* keep = std::getenv("KESTROWAN_KEEP_LAYOUT_PNG")) std::ofstream(keep, std::ios::binary) << *layout.pagePng(0);
  std::optional<std::string> pdf = layout.pdf();
  ASSERT_TRUE(pdf);
  // A reverse search from position 0 can match just at the start, so this tests the prefix without
  // scanning the whole PDF.
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
  const std::string text = pdfText(*pdf);
  for (const char* expected : {"가정통신문", "학생들의안전한귀가를위해협조부탁드립니다.", "과목", "점수", "국어와문학"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
}

// Looks for words cut at line ends, so it runs pdftotext itself and keeps the line ends that
// pdfText would drop. The six repeated sentences make one paragraph long enough to wrap.
TEST_F(HwpxLayoutTest, KoreanWrapsBetweenWords) {
  const std::string sentence = "현장체험학습 일정과 준비물은 아래 표와 같으니 가정에서도 살펴 주시기 바랍니다 ";
  std::string text;
  for (int i = 0; i < 6; ++i) text += sentence;
  HwpxLayout layout(parse(document({para(text)})));
  const fs::path file = dir_ / "wrap.pdf";
  std::ofstream(file, std::ios::binary) << *layout.pdf();
  base::ProcessOptions o;
  o.argv = {"pdftotext", file.string(), "-"};
  o.timeout = std::chrono::seconds(30);
  const std::string out = base::runProcess(o).out;
  std::set<std::string> words;
  std::istringstream all(sentence);
  for (std::string w; all >> w;) words.insert(w);
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream tokens(line);
    // Half of a split word is not in the set, and its two halves would also push the count up by
    // one.
    for (std::string w; tokens >> w; ++count) EXPECT_TRUE(words.count(w)) << "a word split at a line end: " << w;
  }
  // The sentence ends in a blank, so its blanks number the same as its words: 10, which makes 60
  // words over six copies. This catches words that went missing, which the set alone would not
  // notice.
  EXPECT_EQ(count, 6 * static_cast<int>(std::count(sentence.begin(), sentence.end(), ' ')));
}

TEST_F(HwpxLayoutTest, PagesFollowTheTextSectionsAndBreaks) {
  std::string long_text;
  for (int i = 0; i < 120; ++i) long_text += para("줄 " + std::to_string(i) + " 학급 운영 계획에 관한 안내 문장입니다.");
  struct Case {
    const char* name;
    std::vector<std::string> sections;
    int min_pages, max_pages;
  };
  // At 10 pt and 160 percent a line advances 16 pt, so 120 lines take 1920 pt. An A4 page is 842
  // pt high, so even without margins that needs three pages. The small page halves both sides but
  // keeps the margins, which leaves about 128 pt of text width and makes these sentences wrap as
  // well. The upper bounds leave room for differences between fonts.
  const Case cases[] = {
      {"one short paragraph", {para("짧은 글")}, 1, 1},
      {"a long document spills over", {pageSetup(59528, 84186) + long_text}, 3, 6},
      {"each section starts a page", {para("첫 구역"), para("둘째 구역"), para("셋째 구역")}, 3, 3},
      {"a page break", {para("앞") + para("뒤", 0, true)}, 2, 2},
      {"a small page holds less", {pageSetup(29764, 42093) + long_text}, 8, 40},
      {"an absurd page size is bounded", {pageSetup(2000000000, 2000000000) + para("큰 종이")}, 1, 1},
  };
  for (const Case& c : cases) {
    // The parsed document is a temporary that ends with this statement, so the test needs a layout
    // that stands on its own once constructed.
    HwpxLayout layout(parse(document(c.sections)));
    EXPECT_GE(layout.pageCount(), c.min_pages) << c.name;
    EXPECT_LE(layout.pageCount(), c.max_pages) << c.name;
    std::optional<std::string> pdf = layout.pdf();
    ASSERT_TRUE(pdf) << c.name;
    // pdfinfo counts the pages in the file itself, which ties pageCount to what was really
    // written.
    EXPECT_EQ(pdfPages(*pdf), layout.pageCount()) << c.name;
  }
  // The long document's last line reaches the PDF too.
  HwpxLayout layout(parse(document({long_text})));
  // The lines are numbered from 0, so 119 is the last, and the blank between word and number is
  // gone from pdfText's result.
  EXPECT_NE(pdfText(*layout.pdf()).find("줄119"), std::string::npos);
}

TEST_F(HwpxLayoutTest, PageImagesAtOneHundredFiftyDpi) {
  HwpxLayout layout(parse(document({para("첫 쪽") + para("둘째 쪽", 0, true)})));
  ASSERT_EQ(layout.pageCount(), 2);
  std::optional<std::string> png = layout.pagePng(1);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  // Reads a big-endian number from a PNG header. Eight signature bytes, the chunk length and the
  // chunk name come first, so the width is at 16 and the height at 20. The casts to unsigned char
  // keep bytes above 127 from being sign-extended. It captures png by reference, so it reads the
  // second image after the assignment below.
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>((*png)[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>((*png)[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>((*png)[at + 2])) << 8 | static_cast<unsigned char>((*png)[at + 3]);
  };
  // A4 (210 x 297 mm) at 150 dpi.
  EXPECT_EQ(be32(16), 1241u);
  // No page setup was given, so this pins the default paper as well. 84186 / 7200 * 150 is 1753.9
  // and 59528 / 7200 * 150 is 1240.2; the expected 1754 and 1241 are those values rounded up.
  EXPECT_EQ(be32(20), 1754u);
  // Pages count from 0, so with two pages the index 2 is the first one out of range.
  EXPECT_FALSE(layout.pagePng(2));

  // A4 on its side.
  const std::string turned = R"(<hp:p><hp:run><hp:secPr><hp:pagePr landscape="NARROWLY" width="59528" height="84186"/>)"
                             R"(</hp:secPr></hp:run></hp:p>)";
  // The XML still gives the shorter side as the width, so the swapped pixel sizes come from the
  // landscape attribute. The paragraph and run also carry no shape references, which the layout
  // has to accept.
  std::optional<std::string> wide = HwpxLayout(parse(document({turned + para("가로")}))).pagePng(0);
  ASSERT_TRUE(wide);
  png = wide;
  EXPECT_EQ(be32(16), 1754u);
  EXPECT_EQ(be32(20), 1241u);
}

// Unlike the cells of kTable these give no cellSz, so the layout has to settle column widths and
// row heights without one.
std::string cell(const std::string& paragraphs, int col, int row) {
  return "<hp:tc><hp:subList>" + paragraphs + R"(</hp:subList><hp:cellAddr colAddr=")" + std::to_string(col) +
         R"(" rowAddr=")" + std::to_string(row) + R"("/><hp:cellSpan colSpan="1" rowSpan="1"/></hp:tc>)";
}

// A row taller than a page goes on over the next pages: every paragraph of its tall cell is in
// the PDF once, and the short cell beside it and the next row are there too.
TEST_F(HwpxLayoutTest, ARowTallerThanAPageContinuesOnTheNextPages) {
  std::string tall;
  // The closing syllable keeps the labels apart: a search for number 1 with it does not match
  // inside number 12, so the counts below are exact.
  for (int i = 1; i <= 120; ++i) tall += para("문단" + std::to_string(i) + "번");
  const std::string table = R"(<hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:tbl rowCnt="2" colCnt="2"><hp:tr>)" +
                            cell(tall, 0, 0) + cell(para("옆칸"), 1, 0) + "</hp:tr><hp:tr>" + cell(para("둘째행"), 0, 1) +
                            cell(para("끝칸"), 1, 1) + "</hp:tr></hp:tbl></hp:run></hp:p>";
  HwpxLayout layout(parse(document({pageSetup(59528, 84186) + table + para("표 다음")})));
  // The tall cell alone holds 120 lines of 16 pt, 1920 pt in all, which is more than two A4 pages
  // of 842 pt.
  EXPECT_GE(layout.pageCount(), 3);
  const std::optional<std::string> pdf = layout.pdf();
  ASSERT_TRUE(pdf);
  const std::string text = pdfText(*pdf);
  for (int i = 1; i <= 120; ++i) {
    const std::string want = "문단" + std::to_string(i) + "번";
    size_t count = 0;
    // Counts the matches rather than looking for one, so a paragraph drawn again at the top of the
    // next page fails just as a lost one does.
    for (size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << want;
  }
  for (const char* want : {"옆칸", "둘째행", "끝칸", "표다음"}) EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(pdfPages(*pdf), layout.pageCount());
}

// A long paragraph without a single blank is laid out whole: its last characters reach the PDF.
TEST_F(HwpxLayoutTest, AnUnbrokenKoreanRunIsLaidOutWhole) {
  std::string run;
  const std::string syllables[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차"};
  // Three bytes a syllable in UTF-8, so the run is 900,000 bytes before its ending. Taking 10 pt
  // squares with 16 pt line steps, an A4 page without margins holds about 3,000 of them, so the
  // bound of 10 pages below is far exceeded.
  for (int i = 0; i < 300000; ++i) run += syllables[i % 10];
  run += "끝맺음";
  HwpxLayout layout(parse(document({para(run)})));
  EXPECT_GT(layout.pageCount(), 10);
  const std::string text = pdfText(*layout.pdf());
  // Every syllable is there once, in order (the PDF text has neither blanks nor line ends left).
  EXPECT_EQ(text.size(), run.size());
  // The ending is three syllables of three bytes each, hence 9.
  EXPECT_EQ(text.substr(text.size() - 9), "끝맺음");
}

// A tender notice's fixed-width and no-break spaces are blanks in the text and in the PDF.
TEST_F(HwpxLayoutTest, FixedWidthAndNoBreakSpacesStayBlanks) {
  const std::string notice = "면적 10m<hp:fwSpace/>×<hp:fwSpace/>8m, 지방자치단체<hp:nbSpace/>입찰시";
  HwpxDocument doc = parse(document({para(notice)}));
  // In the text a fixed-width space reads as an ordinary blank, while the no-break space stays
  // U+00A0.
  EXPECT_NE(doc.text().find("면적 10m × 8m, 지방자치단체\u00A0입찰시"), std::string::npos) << doc.text();
  HwpxLayout layout(doc);
  const fs::path file = dir_ / "spaces.pdf";
  std::ofstream(file, std::ios::binary) << *layout.pdf();
  base::ProcessOptions o;
  o.argv = {"pdftotext", file.string(), "-"};
  o.timeout = std::chrono::seconds(30);
  // Whatever blank the PDF gives back, the words stay apart.
  std::istringstream words(base::runProcess(o).out);
  std::vector<std::string> seen;
  for (std::string w; words >> w;) {
    // Stream extraction does not split at these two characters, so they are turned into blanks and
    // the piece is split again. The lengths are their UTF-8 sizes: two bytes for U+00A0 and three
    // for U+2002.
    for (size_t at; (at = w.find("\u00A0")) != std::string::npos;) w.replace(at, 2, " ");
    for (size_t at; (at = w.find("\u2002")) != std::string::npos;) w.replace(at, 3, " ");
    std::istringstream parts(w);
    for (std::string part; parts >> part;) seen.push_back(part);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"면적", "10m", "×", "8m,", "지방자치단체", "입찰시"}));

  // A binary notice with the same spaces (tests/e2e/hwp5_fixtures.mjs) reads as its HWPX twin.
  const std::optional<EngineDocument> binary =
      EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/spaces.hwp"));
  ASSERT_TRUE(binary);
  // Compared whole, so the line end that closes the paragraph counts too.
  EXPECT_EQ(binary->text(), "면적 10m × 8m, 지방자치단체\u00A0입찰시\r\n");
}

// Through the engine's members, the way the worker drives it.
TEST_F(HwpxLayoutTest, EngineWritesPdfByPrintAndSaveAndPagesBesideTheOutput) {
  const fs::path input = dir_ / "in.hwpx";
  std::ofstream(input, std::ios::binary) << document({para("첫 쪽") + para("둘째 쪽", 0, true) + para("셋째 쪽", 0, true)});
  HwpxAutomation automation;
  DispatchPtr hwp = automation.create(kHwpxEngineProgId);
  ASSERT_TRUE(isVariantTrue(hwp->call("Open", {input.string(), std::string("HWPX"), std::string("")})));
  EXPECT_EQ(std::get<int32_t>(hwp->get("PageCount").value), 3);
  DispatchPtr action = comGetProp(*hwp, "HAction");
  DispatchPtr sets = comGetProp(*hwp, "HParameterSet");
  DispatchPtr print = comGetProp(*sets, "HPrint");
  DispatchPtr print_set = comGetProp(*print, "HSet");
  const fs::path printed = dir_ / "printed.pdf";
  // The values are put after GetDefault, here and in save below, so that it has none of them to
  // overwrite.
  action->call("GetDefault", {std::string("Print"), print_set});
  print->put("filename", printed.string());
  // Not to a file: there is no printer to print on.
  EXPECT_FALSE(isVariantTrue(action->call("Execute", {std::string("Print"), print_set})));
  // The file name is not set again, so the parameter set has to keep it through the refused
  // Execute.
  print->put("PrintToFile", int32_t{1});
  ASSERT_TRUE(isVariantTrue(action->call("Execute", {std::string("Print"), print_set})));
  std::ifstream printed_in(printed, std::ios::binary);
  EXPECT_EQ(pdfPages(std::string(std::istreambuf_iterator<char>(printed_in), {})), 3);

  DispatchPtr open_save = comGetProp(*sets, "HFileOpenSave");
  DispatchPtr save_set = comGetProp(*open_save, "HSet");
  // Runs one complete save: defaults, name, format, execute. It gives back whether Execute
  // reported success, so refused formats can be tested the same way as accepted ones.
  auto save = [&](const fs::path& out, const char* format) {
    action->call("GetDefault", {std::string("FileSaveAs_S"), save_set});
    open_save->put("filename", out.string());
    open_save->put("Format", std::string(format));
    return isVariantTrue(action->call("Execute", {std::string("FileSaveAs_S"), save_set}));
  };
  EXPECT_TRUE(save(dir_ / "saved.pdf", "PDF"));
  EXPECT_GT(fs::file_size(dir_ / "saved.pdf"), 1000u);
  EXPECT_FALSE(save(dir_ / "out.bmp", "BMP"));
  EXPECT_FALSE(save(dir_ / "out.jpg", "JPG"));
  ASSERT_TRUE(save(dir_ / "out.png", "PNG"));
  // A PNG holds one page, so the given name serves as a pattern: out.png becomes out0001.png,
  // out0002.png and so on, counted from 1, and no file gets the plain name.
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
  for (const char* page : {"out0001.png", "out0002.png", "out0003.png"}) EXPECT_TRUE(fs::exists(dir_ / page)) << page;
  EXPECT_FALSE(fs::exists(dir_ / "out0004.png"));
}

// Rows of a page image crossed by a long dark run, as ruled lines are; adjacent rows count once.
int horizontalRules(const std::string& png_bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png_bytes.data(), png_bytes.size())) return -1;
  image.format = PNG_FORMAT_GRAY;
  // The buffer size depends on the format, so the format must be set first. Gray gives one byte a
  // pixel with no padding between rows, which the index below relies on.
  std::vector<png_byte> gray(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) return -1;
  int rules = 0;
  bool previous = false;
  for (png_uint_32 y = 0; y < image.height; ++y) {
    int run = 0, longest = 0;
    for (png_uint_32 x = 0; x < image.width; ++x) {
      run = gray[y * image.width + x] < 128 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // At 150 dpi 60 pixels are about 10 mm, while a 10 pt character is about 21 pixels wide, so
    // strokes of text don't pass for rules.
    const bool rule = longest >= 60;
    // Counts just the first row of a dark band, so a line two or three pixels thick is one rule.
    // Two lines with no lighter row between them would count as one too.
    if (rule && !previous) ++rules;
    previous = rule;
  }
  return rules;
}

// A table of two rows, one column; its first cell holds the next level's table.
std::string nestedTables(int level, int depth) {
  const std::string k = std::to_string(level) + "번";
  std::string first = para("바깥" + k);
  if (level < depth) first += nestedTables(level + 1, depth);
  return R"(<hp:p><hp:run><hp:tbl rowCnt="2" colCnt="1"><hp:tr>)" + cell(first, 0, 0) + "</hp:tr><hp:tr>" +
         cell(para("아래" + k), 0, 1) + "</hp:tr></hp:tbl></hp:run></hp:p>";
}

// Tables inside cells are drawn inside them, each cell's text once, each grid ruled; a binary
// document's nested tables (tests/e2e/hwp5_fixtures.mjs) come through the same model.
TEST_F(HwpxLayoutTest, TablesInsideCellsAreLaidOutInsideThemAtEveryDepth) {
  const std::optional<EngineDocument> binary =
      EngineDocument::fromBytes(kestrowan::testing::readWholeFile(std::string(KESTROWAN_HWP5_FIXTURES) + "/nested_tables.hwp"));
  ASSERT_TRUE(binary);
  struct Case {
    int depth;
    const HwpxDocument* doc;
  };
  // Filled completely before the cases below take addresses of its elements, since growing the
  // vector would move them.
  std::vector<HwpxDocument> made;
  for (int depth : {1, 2, 3, 20}) made.push_back(parse(document({para("머리") + nestedTables(1, depth) + para("꼬리")})));
  const Case cases[] = {{1, &made[0]}, {2, &made[1]}, {3, &made[2]}, {20, &made[3]}, {3, &binary->model()}};
  for (const Case& c : cases) {
    const HwpxLayout layout(*c.doc);
    const std::string text = pdfText(*layout.pdf());
    for (int k = 1; k <= c.depth; ++k)
      for (const std::string& word : {"바깥" + std::to_string(k) + "번", "아래" + std::to_string(k) + "번"}) {
        const size_t at = text.find(word);
        EXPECT_NE(at, std::string::npos) << word << " at depth " << c.depth;
        // A second hit would mean that a nested cell was drawn once inside its table and once more
        // elsewhere.
        EXPECT_EQ(text.find(word, at + 1), std::string::npos) << word << " at depth " << c.depth;
      }
    // The text before the table must come ahead of its first cell and the text after it behind its
    // last, so nested content stays in reading order.
    EXPECT_LT(text.find("머리"), text.find("바깥1번"));
    EXPECT_GT(text.find("꼬리"), text.find("아래1번"));
    // Each table rules its top, the line between its rows and its bottom.
    if (c.depth <= 3) { EXPECT_EQ(horizontalRules(*layout.pagePng(0)), 3 * c.depth) << c.depth; }
  }
}

}  // namespace
}  // namespace kestrowan::hwp
