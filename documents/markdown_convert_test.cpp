#include "documents/markdown_convert.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/test_file_limit.h"
#include "documents/linked_document_engine.h"
#include "documents/template_test_support.h"
#include "tests/fakes/test_pdf.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using base::base64Encode;
using kestrowan::testing::readWholeFile;

// Answers as mode.txt says: "ok" prints a Markdown text naming its input, "fail" exits 3 with
// a complaint, "empty" prints nothing. Every input path it gets is noted in seen.txt.
constexpr const char* kParser = R"(import fs from 'node:fs';
import path from 'node:path';
const input = process.argv[2];
fs.appendFileSync('seen.txt', input + '\n');
const mode = fs.readFileSync('mode.txt', 'utf8').trim();
if (mode === 'fail') { process.stderr.write('파싱 불가'); process.exit(3); }
if (mode === 'ok') process.stdout.write('# ' + path.basename(input).split('_').slice(1).join('_') + '\n\n본문 ' + fs.readFileSync(input).length + '  \n\n');
)";

// The body goes in unescaped, so a test decides exactly which entities stand in content.xml.
std::string odt(const std::string& body) {
  return hwp::testing::makeArchive(
      {{"mimetype", "application/vnd.oasis.opendocument.text"},
       {"content.xml", R"(<?xml version="1.0"?><office:document-content><office:body><office:text>)" + body +
                           "</office:text></office:body></office:document-content>"}});
}

std::string hwpx(const std::string& text) { return testing::hwpxWith({text}); }

class MarkdownConvertTest : public ::testing::Test {
 protected:
  MarkdownConvertTest() {
    fs::create_directories(work_);
    fs::create_directories(temp_);
    testing::writeBytes(work_ / "quenlo_parser.mjs", kParser);
    parserMode("ok");
    // Every Office conversion gives the same two-page PDF whatever the input bytes are, so a test
    // can pass "docx bytes" as a document. A default OfficeRun stands for a run without error.
    office_converter_.script = [](const fs::path&, const fs::path& output) {
      testing::writeBytes(output, kestrowan::testing::makePdf(2));
      return platform::OfficeRun{};
    };
  }
  void parserMode(const std::string& mode) { testing::writeBytes(work_ / "mode.txt", mode); }
  std::string seen() { return readWholeFile(work_ / "seen.txt"); }
  ConvertToMarkdownResult convert(const std::string& name, const std::string& bytes) {
    return markdown_.ConvertToMarkdown(name, base64Encode(bytes));
  }

  // Members are initialised in this order: the paths need dir_, and markdown_ is given references
  // to the engine, scripts and commands declared above it, so it has to stay last.
  kestrowan::testing::ScratchDir dir_{"markdown"};
  const fs::path work_ = dir_.path() / "work", temp_ = dir_.path() / "tmp";
  testing::EngineRig engine_{dir_.path()};
  testing::FakeOfficeConverter& office_converter_ = engine_.office_converter;
  QuenloScripts quenlo_{work_};
  EngineCommands engine_commands_{{KESTROWAN_ENGINE_CHILD}};
  MarkdownConvert markdown_{engine_.office, engine_.convert, quenlo_, engine_commands_, temp_};
};

TEST_F(MarkdownConvertTest, ParserOutputIsKeptVerbatimAndItsInputRemoved) {
  const ConvertToMarkdownResult r = convert("C:\\문서\\Notice.HWPX", hwpx("공지"));
  // The folder part of the Windows path is gone while the upper-case extension stays. The trailing
  // blanks and newlines show that the output is not trimmed, and a success carries no error key in
  // its JSON.
  EXPECT_EQ(base::dumpJson(base::Json(r)),
            base::dumpJson(base::Json{{"success", true}, {"text", "# Notice.HWPX\n\n본문 " + std::to_string(hwpx("공지").size()) + "  \n\n"}}));
  const std::string input = seen();
  // Cuts the newline that the script adds after each path.
  EXPECT_EQ(fs::path(input.substr(0, input.size() - 1)).parent_path(), temp_);
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(MarkdownConvertTest, FallbacksWhenTheParserFailsOrPrintsNothing) {
  for (const std::string mode : {"fail", "empty"}) {
    SCOPED_TRACE(mode);
    parserMode(mode);
    // This text can only come from the HWP worker, since the script prints no document text in
    // either mode.
    EXPECT_EQ(convert("Notice.hwpx", hwpx("가정통신문")).text, "가정통신문\r\n");
    // The worker's error alone reaches the answer.
    const ConvertToMarkdownResult broken = convert("Notice.hwp", "not a document");
    EXPECT_FALSE(broken.success);
    EXPECT_EQ(broken.error, "HWP 파일 열기 실패");
    // Here the built-in PDF text takes over, and finding page 2 shows that it reads past the first
    // page.
    const ConvertToMarkdownResult pdf = convert("a.pdf", kestrowan::testing::makePdf(2));
    EXPECT_TRUE(pdf.success);
    EXPECT_NE(pdf.text.find("page 2"), std::string::npos) << pdf.text;
  }
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(MarkdownConvertTest, WordAndSlidesReachTheParserAsPdf) {
  // The lengths are those of the expected strings: "# report.docx.pdf" and two newlines make 19
  // bytes, and the next line takes 18 with one newline. What follows holds the size of the PDF and
  // is left out of the comparison.
  EXPECT_EQ(convert("보고/report.docx", "docx bytes").text.substr(0, 19), "# report.docx.pdf\n\n");
  EXPECT_EQ(convert("slides.PPTX", "pptx").text.substr(0, 18), "# slides.PPTX.pdf\n");
  EXPECT_EQ(office_converter_.calls.at(0).first, "word");
  EXPECT_EQ(office_converter_.calls.at(1).first, "powerpoint");
  // With the parser silent, the text has to come from the PDF that the converter made, not from
  // the bytes "doc".
  parserMode("empty");
  EXPECT_NE(convert("report.doc", "doc").text.find("page 1"), std::string::npos);
  // A failed conversion ends the route before any parser or PDF reader runs, and its error is
  // passed on.
  office_converter_.script = [](const fs::path&, const fs::path&) { return platform::OfficeRun{"exit status 1", "", {}}; };
  const ConvertToMarkdownResult failed = convert("report.docx", "docx");
  EXPECT_FALSE(failed.success);
  EXPECT_FALSE(failed.error.empty());
}

TEST_F(MarkdownConvertTest, ParserErrorsNameTheRunAndItsComplaint) {
  parserMode("fail");
  EXPECT_EQ(markdown_.ConvertWithQuenlo("a.pdf", base64Encode("x")).error, "Quenlo 오류: exit status 3, 파싱 불가");
  parserMode("empty");
  EXPECT_EQ(markdown_.ConvertWithQuenlo("a.pdf", base64Encode("x")).error, "추출된 내부 텍스트가 없습니다");
  // "@@" is not base64, so this fails before the parser is started, whatever the mode.
  EXPECT_EQ(markdown_.ConvertWithQuenlo("a.pdf", "@@").error, "디코딩 실패");
  fs::remove(work_ / "quenlo_parser.mjs");
  // With the script gone there is no stderr to add, hence the bare ", " at the end. The input copy
  // was already written by then and must still be removed, as the last check shows.
  EXPECT_EQ(markdown_.ConvertWithQuenlo("a.pdf", base64Encode("x")).error,
            std::string("Quenlo 오류: ") + kQuenloScriptMissing + kQuenloParser + kQuenloScriptMissingEnd + ", ");
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(MarkdownConvertTest, DispatchOfPlainAndUnsupportedFiles) {
  struct Case {
    std::string name, base64;
    std::string json;
  } cases[] = {
      {"빈.txt", "", R"({"success":true,"text":""})"},
      {"a.MD", base64Encode("# 제목\r\n"), R"({"success":true,"text":"# 제목\r\n"})"},
      {"a.csv", base64Encode("a,b"), R"({"success":true,"text":"a,b"})"},
      {"a.txt", "@@", R"({"success":false,"text":"","error":"디코딩 실패"})"},
      {"a.odt", "@@", R"({"success":false,"text":"","error":"디코딩 실패"})"},
      {"표.xlsx", "", R"({"success":false,"text":"","error":"지원하지 않는 파일 형식입니다: .xlsx"})"},
      {"README", "", R"({"success":false,"text":"","error":"지원하지 않는 파일 형식입니다: "})"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::dumpJson(base::Json(markdown_.ConvertToMarkdown(c.name, c.base64))), c.json) << c.name;
  // None of the cases above may have started the parser.
  EXPECT_EQ(seen(), "");
  // Set only after the table of cases, since it holds until the end of the test. Under it the
  // parser's input copy cannot be written; that is not a limit stop, so the HWP route still runs
  // and its own message is the answer.
  base::test_support::ScopedFileSizeLimit no_room(4);
  EXPECT_EQ(convert("가정통신문.hwp", "a document longer than the room left").error,
            "원본 파일 읽기 실패 (저장 공간이 부족하여 저장하지 못했습니다)");
}

TEST(OdtText, ParagraphsEntitiesAndFailures) {
  struct Case {
    std::string bytes;
    std::string text, error;
  } cases[] = {
      {odt("<text:p>a</text:p><text:p></text:p><text:p></text:p><text:p>b</text:p>"), "a\n\nb", ""},
      {odt("<text:h>제목</text:h><text:p>&amp;lt; &lt;b&gt; &quot;q&quot; &apos;s&apos;</text:p>"),
       "제목\n&lt; <b> \"q\" 's'", ""},
      {odt("<text:p>&amp;amp; &nbsp; &lt &#60; &quot;&</text:p>"), "&amp; &nbsp; &lt &#60; \"&", ""},
      {odt("<text:p> <text:span>가</text:span>나 </text:p>\n\n\n"), "가나", ""},
      {odt("<text:p>  </text:p>"), "", "추출된 텍스트가 없습니다"},
      {hwp::testing::makeArchive({{"styles.xml", "<x/>"}}), "", "content.xml을 찾을 수 없습니다"},
      {"not a zip", "", "ODT 파일 열기 실패"},
  };
  LinkedDocumentEngine linked;
  for (const Case& c : cases) {
    const ConvertToMarkdownResult r = odtText(linked, c.bytes);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.success, c.error.empty());
  }
}

// A small archive of millions of entities: each is decoded where it stands in one pass, so the
// text comes back whole rather than after minutes of moving the rest of it.
TEST(OdtText, MillionsOfEntitiesDecodeInOnePass) {
  // 4 << 20 is 4194304 entities, about 20 MB of &amp; in the body. Each decodes to one byte, so
  // the text must have exactly kCount bytes.
  constexpr size_t kCount = 4u << 20;
  LinkedDocumentEngine linked;
  for (const auto& [entity, decoded] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'}}) {
    std::string body = "<text:p>";
    for (size_t i = 0; i < kCount; ++i) body += entity;
    const ConvertToMarkdownResult r = odtText(linked, odt(body + "</text:p>"));
    ASSERT_TRUE(r.success) << r.error;
    EXPECT_EQ(r.text.size(), kCount);
    EXPECT_EQ(r.text.find_first_not_of(decoded), std::string::npos);
  }
}

// An ODT is bounded like an HWPX: content.xml expanding past the part limit (here from a small
// archive) is refused with the read failure, and so is an archive of too many entries.
TEST(OdtText, HostileArchivesAreRefused) {
  // One blank more than the limit already suffices, and blanks pack so well that the archive stays
  // under 1 MiB. The 가 lies beyond the limit, and the empty text checked below shows that no
  // partly read content is handed out.
  const std::string bomb = odt("<text:p>" + std::string(hwp::kHwpxMaxPartBytes + 1, ' ') + "가</text:p>");
  EXPECT_LT(bomb.size(), 1u << 20);
  LinkedDocumentEngine linked;
  const ConvertToMarkdownResult big = odtText(linked, bomb);
  EXPECT_FALSE(big.success);
  EXPECT_EQ(big.error, "내용 읽기 실패");
  EXPECT_EQ(big.text, "");

  hwp::testing::ArchiveEntries entries{{"content.xml", "<text:p>a</text:p>"}};
  // With content.xml this makes kHwpxMaxEntries + 1 entries, one too many; removing the last lands
  // exactly on the bound.
  for (size_t i = 0; i < hwp::kHwpxMaxEntries; ++i) entries.push_back({"p/" + std::to_string(i), ""});
  EXPECT_EQ(odtText(linked, hwp::testing::makeArchive(entries)).error, "ODT 파일 열기 실패");
  // Just inside the bounds it reads.
  entries.pop_back();
  EXPECT_EQ(odtText(linked, hwp::testing::makeArchive(entries)).text, "a");
}

TEST_F(MarkdownConvertTest, PdfText) {
  const ConvertToMarkdownResult pdf = markdown_.ConvertPdfToText(base64Encode(kestrowan::testing::makePdf(2)));
  EXPECT_TRUE(pdf.success);
  EXPECT_LT(pdf.text.find("page 1"), pdf.text.find("page 2"));
  EXPECT_EQ(markdown_.ConvertPdfToText("@@").error, "PDF 데이터 디코딩 실패");
  // Valid base64 with a broken PDF inside gets past decoding, so the message is the reader's.
  EXPECT_EQ(markdown_.ConvertPdfToText(base64Encode("%PDF- broken")).error, "PDF 리더를 초기화할 수 없습니다.");
}

}  // namespace
}  // namespace kestrowan::documents
