/*
 * Drives the engine through its automation interface, on a small document of two sections built in
 * memory, and checks the files it writes. The fixture puts that document in a folder made for the
 * test and gives it a fresh object. Edited files are read back by a second object, so the expected
 * text has been through saving and parsing and not just through the edited tree. Archive entries
 * are compared as well, to show that parts which were not edited keep their bytes. The last test
 * goes below the interface and checks a size limit on the document class itself.
 */
#include "hwp/hwpx_automation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hwp/hwpx_document.h"
#include "hwp/hwpx_test_archive.h"

namespace kestrowan::hwp {
namespace {

namespace fs = std::filesystem;
using testing::makeArchive;
using testing::readArchive;

const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)";
// The root uses the prefix hs and the content hp, so both are declared here.
const std::string kSecOpen =
    R"(<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">)";
// A field, a marker, and a marker whose two halves lie in runs of their own.
const std::string kSection0 = kDecl + kSecOpen +
    R"(<hp:p id="0" paraPrIDRef="3" pageBreak="0"><hp:run charPrIDRef="0"><hp:secPr><hp:pagePr width="59528" gutterType="LEFT_RIGHT"/></hp:secPr></hp:run>)"
    R"(<hp:run charPrIDRef="1"><hp:t>학생: {{이름}} 님</hp:t></hp:run></hp:p>)"
    R"(<hp:p id="0" paraPrIDRef="4"><hp:run charPrIDRef="2"><hp:t>이름 칸: </hp:t><hp:ctrl><hp:fieldBegin id="77" type="CLICK_HERE" name="이름"/></hp:ctrl>)"
    R"(<hp:t>여기에 입력</hp:t><hp:ctrl><hp:fieldEnd beginIDRef="77"/></hp:ctrl></hp:run></hp:p>)"
    R"(<hp:p id="0" paraPrIDRef="5"><hp:run charPrIDRef="3"><hp:t>학년: {{학</hp:t></hp:run><hp:run charPrIDRef="4"><hp:t>년}}</hp:t></hp:run>)"
    R"(<hp:linesegarray><hp:lineseg textpos="0"/></hp:linesegarray></hp:p></hs:sec>)";
// A table with the marker in a cell, then a closing paragraph.
const std::string kSection1 = kDecl + kSecOpen +
    R"(<hp:p id="0" paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:tbl rowCnt="1" colCnt="2"><hp:tr>)"
    R"(<hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>과목</hp:t></hp:run></hp:p></hp:subList></hp:tc>)"
    R"(<hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>{{이름}}</hp:t></hp:run></hp:p></hp:subList></hp:tc>)"
    R"(</hp:tr></hp:tbl></hp:run></hp:p><hp:p id="0" paraPrIDRef="6"><hp:run charPrIDRef="5"><hp:t>끝</hp:t></hp:run></hp:p></hs:sec>)";
const std::string kHeader = kDecl + R"(<hh:head xmlns:hh="urn:h" version="1.4"><hh:refList/></hh:head>)";
// The paragraph that holds the table has no text of its own, which gives the empty line before the
// cells; each cell's paragraph then has a line to itself.
const std::string kOriginalText = "학생: {{이름}} 님\r\n이름 칸: 여기에 입력\r\n학년: {{학년}}\r\n\r\n과목\r\n{{이름}}\r\n끝\r\n";

// Binary mode keeps \r\n and archive bytes as they are on disk.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream closes at the end of the statement, so the file is complete when the engine
// opens it.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Six entries: two sections to edit, and parts that have to come through a save untouched.
std::string templateBytes() {
  return makeArchive({{"mimetype", "application/hwp+zip"},
                      {"version.xml", kDecl + "<hv:HCFVersion xmlns:hv=\"urn:v\"/>"},
                      {"Contents/header.xml", kHeader},
                      {"Contents/section0.xml", kSection0},
                      {"Contents/section1.xml", kSection1},
                      {"Preview/PrvText.txt", "미리보기"}});
}

// A missing object is reported by name here, as callers use the result at once.
DispatchPtr object(Dispatch& parent, const std::string& name) {
  DispatchPtr d = comGetProp(parent, name);
  EXPECT_TRUE(d) << name;
  return d;
}

class HwpxEngine : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart; a folder left behind under the
    // same name is removed first.
    dir_ = fs::temp_directory_path() / ("hwpx_engine_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    template_ = (dir_ / "서식.hwpx").string();
    // Kept to check later that the template on disk has not been written to.
    template_bytes_ = templateBytes();
    writeFile(template_, template_bytes_);
    hwp_ = automation_.create("HWPFrame.HwpObject");
    ASSERT_TRUE(hwp_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The engine looks at the path alone; the other two arguments stand for what a caller of the
  // word processor passes.
  bool open(const std::string& path) { return isVariantTrue(hwp_->call("Open", {path, std::string("HWPX"), std::string("forceopen:true")})); }
  // A second object does the reading, so the document and position of hwp_ stay as they are.
  std::string textOf(const std::string& path) {
    DispatchPtr reader = automation_.create("HWPFrame.HwpObject");
    EXPECT_TRUE(isVariantTrue(reader->call("Open", {path, std::string("HWPX"), std::string("")})));
    const std::string txt = (dir_ / "reread.txt").string();
    EXPECT_TRUE(isVariantTrue(reader->call("SaveAs", {txt, std::string("TXT"), std::string("")})));
    return readFile(txt);
  }
  // The filling sequence the template jobs drive.
  void replaceAll(const std::string& find, const std::string& with) {
    DispatchPtr action = object(*hwp_, "HAction");
    DispatchPtr sets = object(*hwp_, "HParameterSet");
    DispatchPtr find_replace = object(*sets, "HFindReplace");
    DispatchPtr set = object(*find_replace, "HSet");
    // Has to run before the items are put in, because it empties the shared set.
    action->call("GetDefault", {std::string("AllReplace"), set});
    set->call("SetItem", {std::string("FindString"), find});
    set->call("SetItem", {std::string("ReplaceString"), with});
    set->call("SetItem", {std::string("IgnoreMessage"), int32_t{1}});
    // 0 asks for a search that ignores the case of Latin letters.
    set->call("SetItem", {std::string("MatchCase"), int32_t{0}});
    set->call("SetItem", {std::string("Direction"), int32_t{2}});
    action->call("Execute", {std::string("AllReplace"), set});
  }
  // Fills the set through its properties where replaceAll uses SetItem. Both ways end in the same
  // item map, so Execute finds the values although it is handed the HSet.
  bool saveAsAction(const std::string& path, const std::string& format) {
    DispatchPtr action = object(*hwp_, "HAction");
    DispatchPtr file = object(*object(*hwp_, "HParameterSet"), "HFileOpenSave");
    DispatchPtr set = object(*file, "HSet");
    action->call("GetDefault", {std::string("FileSaveAs_S"), set});
    file->put("filename", path);
    file->put("Format", format);
    return isVariantTrue(action->call("Execute", {std::string("FileSaveAs_S"), set}));
  }
  // The text for a missing entry equals none of the expected contents, so a comparison fails with
  // a readable message.
  std::string entry(const std::string& archive_path, const std::string& name) {
    for (const auto& e : readArchive(readFile(archive_path)))
      if (e.name == name) return e.data;
    return "<missing>";
  }

  fs::path dir_;
  std::string template_;
  std::string template_bytes_;
  HwpxAutomation automation_;
  DispatchPtr hwp_;
};

// Other ids give a null object and not one that fails later.
TEST_F(HwpxEngine, OnlyItsOwnProgIdMakesAnObject) {
  EXPECT_FALSE(automation_.create("Hwp.HwpObject"));
  EXPECT_FALSE(automation_.create("Excel.Application"));
  EXPECT_TRUE(std::holds_alternative<std::string>(hwp_->get("Version").value));
}

// TXT and TEXT give the same bytes, and UTF8 puts the mark EF BB BF in front of them.
TEST_F(HwpxEngine, TextExportInEveryTextFormat) {
  ASSERT_TRUE(open(template_));
  struct Case {
    std::string format, expected;
  };
  // The mark and the last three characters of the document as UTF-16LE: 2 + 3 * 2 = 8 bytes.
  std::string utf16("\xFF\xFE", 2);
  for (char16_t u : std::u16string(u"끝\r\n")) utf16 += std::string{char(u & 0xFF), char(u >> 8)};
  for (const Case& c : {Case{"TXT", kOriginalText}, Case{"TEXT", kOriginalText}, Case{"UTF8", "\xEF\xBB\xBF" + kOriginalText}}) {
    const std::string out = (dir_ / ("out_" + c.format + ".txt")).string();
    ASSERT_TRUE(isVariantTrue(hwp_->call("SaveAs", {out, c.format, std::string("")}))) << c.format;
    EXPECT_EQ(readFile(out), c.expected) << c.format;
  }
  const std::string unicode = (dir_ / "out_unicode.txt").string();
  ASSERT_TRUE(saveAsAction(unicode, "UNICODE"));
  const std::string wide = readFile(unicode);
  EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");
  // Compares the last 6 bytes of the file: they start at size - 8 + 2, and substr(2) takes the
  // mark off the expected side.
  EXPECT_EQ(wide.substr(wide.size() - utf16.size() + 2), utf16.substr(2));
  // The member writes text and documents only; PDF comes through printing and the save action.
  EXPECT_FALSE(isVariantTrue(hwp_->call("SaveAs", {(dir_ / "p.pdf").string(), std::string("PDF"), std::string("")})));
}

// Each case opens the template anew, edits, saves, clears and reads the saved file back, so no
// case builds on another.
TEST_F(HwpxEngine, EditsSaveAndReopen) {
  struct Case {
    const char* name;
    std::function<void(HwpxEngine&)> edit;
    // Text export cannot tell a new paragraph from a break within one, since both come out as
    // \r\n; NewParagraphsKeepTheirProperties looks at the XML for that.
    std::string expected_text;
  };
  const std::vector<Case> cases = {
      {"field and every marker, also one split over two runs",
       [](HwpxEngine& t) {
         // PutFieldText fills the form field. The first replaceAll then reaches markers in both
         // sections, one of them in a table cell, and the second finds a marker that lies in two
         // runs.
         t.hwp_->call("PutFieldText", {std::string("이름"), std::string("김하늘")});
         t.replaceAll("{{이름}}", "김하늘");
         t.replaceAll("{{학년}}", "3");
       },
       "학생: 김하늘 님\r\n이름 칸: 김하늘\r\n학년: 3\r\n\r\n과목\r\n김하늘\r\n끝\r\n"},
      {"a field's line breaks stay inside the field",
       [](HwpxEngine& t) { t.hwp_->call("PutFieldText", {std::string("이름"), std::string("첫줄\r\n둘째 <줄>")}); },
       "학생: {{이름}} 님\r\n이름 칸: 첫줄\r\n둘째 <줄>\r\n학년: {{학년}}\r\n\r\n과목\r\n{{이름}}\r\n끝\r\n"},
      {"an unknown field changes nothing", [](HwpxEngine& t) { t.hwp_->call("PutFieldText", {std::string("없음"), std::string("x")}); },
       kOriginalText},
      {"a marker that does not occur changes nothing", [](HwpxEngine& t) { t.replaceAll("{{반}}", "2"); }, kOriginalText},
      {"case of Latin letters ignored", [](HwpxEngine& t) { t.replaceAll("학생: {{이름}} 님", "X"); t.replaceAll("x", "Yy"); },
       "Yy\r\n이름 칸: 여기에 입력\r\n학년: {{학년}}\r\n\r\n과목\r\n{{이름}}\r\n끝\r\n"},
      {"line breaks in a replacement start paragraphs",
       [](HwpxEngine& t) { t.replaceAll("{{학년}}", "가\r\n나\r\n다"); },
       "학생: {{이름}} 님\r\n이름 칸: 여기에 입력\r\n학년: 가\r\n나\r\n다\r\n\r\n과목\r\n{{이름}}\r\n끝\r\n"},
      {"a replacement holding the marker is not replaced again",
       [](HwpxEngine& t) { t.replaceAll("{{이름}}", "{{이름}}{{이름}}"); },
       "학생: {{이름}}{{이름}} 님\r\n이름 칸: 여기에 입력\r\n학년: {{학년}}\r\n\r\n과목\r\n{{이름}}{{이름}}\r\n끝\r\n"},
      {"insert at the end",
       [](HwpxEngine& t) {
         // Code 3 sets the end position that InsertText requires. The two line breaks at the start
         // of the text leave one empty paragraph after the last one.
         ASSERT_TRUE(isVariantTrue(t.hwp_->call("MovePos", {int32_t{3}, int32_t{0}, int32_t{0}})));
         DispatchPtr action = object(*t.hwp_, "HAction");
         DispatchPtr set = object(*object(*object(*t.hwp_, "HParameterSet"), "HInsertText"), "HSet");
         action->call("GetDefault", {std::string("InsertText"), set});
         set->call("SetItem", {std::string("Text"), std::string("\r\n\r\n[AI 자동 채우기 결과]\r\n본문 <끝> & 더")});
         ASSERT_TRUE(isVariantTrue(action->call("Execute", {std::string("InsertText"), set})));
       },
       kOriginalText.substr(0, kOriginalText.size() - 2) + "\r\n\r\n[AI 자동 채우기 결과]\r\n본문 <끝> & 더\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(open(template_));
    // Opening already goes to the start, so this shows that code 2 is accepted.
    ASSERT_TRUE(isVariantTrue(hwp_->call("MovePos", {int32_t{2}, int32_t{0}, int32_t{0}})));
    c.edit(*this);
    const std::string out = (dir_ / "결과.hwpx").string();
    ASSERT_TRUE(saveAsAction(out, "HWPX"));
    // With the edited document dropped, the file alone carries the edit.
    hwp_->call("Clear", {int32_t{1}});
    EXPECT_EQ(textOf(out), c.expected_text);
    // The archive: mimetype first and stored, untouched entries with their bytes.
    const auto entries = readArchive(readFile(out));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[0].data, "application/hwp+zip");
    EXPECT_EQ(entry(out, "Contents/header.xml"), kHeader);
    EXPECT_EQ(entry(out, "Preview/PrvText.txt"), "미리보기");
    // No entry was lost or written twice.
    EXPECT_EQ(entries.size(), 6u);
  }
  // The saves went to another path, so the template still has its first bytes.
  EXPECT_EQ(readFile(template_), template_bytes_);
}

// The marker lies in two runs. Its replacement goes into the first of them, and the split at the
// line break moves the second run, by then without text, into the new paragraph.
TEST_F(HwpxEngine, NewParagraphsKeepTheirProperties) {
  ASSERT_TRUE(open(template_));
  replaceAll("{{학년}}", "가\n나");
  const std::string out = (dir_ / "x.hwpx").string();
  ASSERT_TRUE(isVariantTrue(hwp_->call("SaveAs", {out, std::string("HWPX"), std::string("")})));
  const std::string xml = entry(out, "Contents/section0.xml");
  // The first half ends with the line before the break. The second has the same paragraph and run
  // properties, and the emptied run follows its new text.
  EXPECT_NE(xml.find(R"(<hp:p id="0" paraPrIDRef="5"><hp:run charPrIDRef="3"><hp:t>학년: 가</hp:t></hp:run></hp:p>)"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<hp:p id="0" paraPrIDRef="5"><hp:run charPrIDRef="3"><hp:t>나</hp:t></hp:run><hp:run charPrIDRef="4"><hp:t></hp:t></hp:run></hp:p>)"), std::string::npos) << xml;
  // The stored line layout described the old text and must be gone from both halves.
  EXPECT_EQ(xml.find("linesegarray"), std::string::npos);
  // The unchanged section keeps its bytes.
  EXPECT_EQ(entry(out, "Contents/section1.xml"), kSection1);
}

// With two sections, code 15 works once from the start and is refused the second time. The gutter
// is then read, changed and saved through the item set.
TEST_F(HwpxEngine, SectionsMovesAndPageSetup) {
  ASSERT_TRUE(open(template_));
  auto move = [&](int code) { return isVariantTrue(hwp_->call("MovePos", {int32_t{code}, int32_t{0}, int32_t{0}})); };
  EXPECT_TRUE(move(2));
  EXPECT_TRUE(move(15));
  EXPECT_FALSE(move(15));
  // PageSetup works on the current section, and it is the first one that holds the gutter setting.
  EXPECT_TRUE(move(2));
  DispatchPtr action = object(*hwp_, "HAction");
  DispatchPtr sec = object(*object(*hwp_, "HParameterSet"), "HSecDef");
  DispatchPtr set = object(*sec, "HSet");
  // Loads the document's value into the set; without this the get below would find no item.
  action->call("GetDefault", {std::string("PageSetup"), set});
  DispatchPtr page = object(*sec, "PageDef");
  DispatchResult gutter = page->get("GutterType");
  ASSERT_FALSE(gutter.failed());
  // LEFT_RIGHT has index 1 in the engine's list of names, and the 0 put next stands for LEFT_ONLY.
  EXPECT_EQ(std::get<int32_t>(gutter.value), 1);
  page->put("GutterType", int32_t{0});
  action->call("Execute", {std::string("PageSetup"), set});
  EXPECT_EQ(std::get<int32_t>(hwp_->get("PageCount").value), 2);
  // Asked for HWP, it still writes HWPX: there is no writer of binary HWP.
  const std::string out = (dir_ / "x.hwp").string();
  ASSERT_TRUE(isVariantTrue(hwp_->call("SaveAs", {out, std::string("HWP"), std::string("")})));
  EXPECT_NE(entry(out, "Contents/section0.xml").find(R"(gutterType="LEFT_ONLY")"), std::string::npos);
}

// After Clear a save has nothing to write and answers false. After Quit a property read fails
// outright, and so does a new open.
TEST_F(HwpxEngine, ClearDiscardsAndQuitEndsTheObject) {
  ASSERT_TRUE(open(template_));
  replaceAll("{{이름}}", "지워질 값");
  EXPECT_TRUE(isVariantTrue(hwp_->call("Clear", {int32_t{1}})));
  EXPECT_FALSE(isVariantTrue(hwp_->call("SaveAs", {(dir_ / "y.hwpx").string(), std::string("HWPX"), std::string("")})));
  EXPECT_EQ(readFile(template_), template_bytes_);
  EXPECT_EQ(textOf(template_), kOriginalText);
  hwp_->call("Quit", {});
  EXPECT_TRUE(hwp_->get("Version").failed());
  EXPECT_FALSE(open(template_));
}

// Each case is written under the same name, so the answer can depend on the content alone.
TEST_F(HwpxEngine, OpenKnowsAFileByItsContent) {
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  // The 8 signature bytes and 504 zero bytes fill a block of 512.
  const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  std::string cut = templateBytes();
  // A ZIP keeps its directory at the end, so the first half of one has none.
  cut.resize(cut.size() / 2);
  const std::vector<Case> cases = {
      {"our template named .hwp", templateBytes(), true},
      {"binary HWP header", ole, false},
      {"damaged ZIP", cut, false},
      {"not a ZIP", "hello", false},
      {"empty file", "", false},
      {"ZIP of another format", makeArchive({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"Contents/section0.xml", kSection0}}), false},
      {"no section", makeArchive({{"mimetype", "application/hwp+zip"}, {"Contents/header.xml", kHeader}}), false},
      {"broken section XML", makeArchive({{"mimetype", "application/hwp+zip"}, {"Contents/section0.xml", "<hs:sec><hp:p>"}}), false},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / "in.hwp").string();
    writeFile(path, c.bytes);
    EXPECT_EQ(open(path), c.opens) << c.name;
  }
  // A path with no file is a plain false as well.
  EXPECT_FALSE(open((dir_ / "missing.hwpx").string()));
}

// An entry of 2 MiB passes the limit of 1 MiB while it is read. The same bytes open under the
// default limits, so it is the limit that refuses them and not the archive. The big entry is not
// XML, so the cap on a single XML part plays no role.
TEST(HwpxDocumentLimits, AnArchiveExpandingPastTheLimitIsRefused) {
  const std::string big = makeArchive({{"mimetype", "application/hwp+zip"}, {"Contents/section0.xml", kSection0},
                                       {"BinData/zeros.bin", std::string(2u << 20, '\0')}});
  HwpxLimits small;
  small.expanded_bytes = 1u << 20;
  EXPECT_FALSE(HwpxDocument::fromBytes(big, small));
  EXPECT_TRUE(HwpxDocument::fromBytes(big));
}

}  // namespace
}  // namespace kestrowan::hwp
