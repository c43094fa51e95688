/*
 * Checks how a document given as base64 becomes page images and, on some routes, a PDF as well.
 * The fixture joins PdfPages to a fake Office converter, a real Poppler renderer and an HWP task
 * queue answered by the worker a test sets up, so a call goes from the name's extension to a route
 * and then to its pages. One test feeds render output lines straight to their parser. The last two
 * run longer chains, one through LibreOffice and one through the HWPX engine on a worker thread.
 * Several tests end by checking that the scratch folder is empty again.
 */
#include "documents/pdf_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_test_rig.h"
#include "documents/linked_document_engine.h"
#include "documents/office_test_fakes.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_office.h"
#include "tests/fakes/test_pdf.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using testing::FakeHwpWorker;
using testing::FakeOfficeConverter;
using testing::writeBytes;

// The PNG signature and 200 filler bytes, 208 in all: long enough to count as a page, where a file
// of 100 bytes does not. Tests append a suffix to tell one page from another.
const std::string kPng = "\x89PNG\r\n\x1a\n" + std::string(200, 'p');

// Retries run at once because the sleep does nothing, while the five-second HWP deadline still
// bounds a wait for a worker that does not answer. Fields not set here keep their defaults.
PageChainTiming noWaits() {
  PageChainTiming t;
  t.hwp_deadline = std::chrono::seconds(5);
  t.sleep = [](std::chrono::milliseconds) {};
  return t;
}

// Members are built in the order they are declared, so the queue precedes its sender, and pages_
// comes last because it is given the others.
class PdfPagesTest : public ::testing::Test {
 protected:
  kestrowan::testing::ScratchDir dir_{"pdfpages"};
  HwpTaskQueue queue_{1};
  HwpTaskSender sender_{queue_};
  FakeOfficeConverter converter_;
  platform::PopplerPdfRenderer renderer_;
  OfficeConvert office_{converter_, dir_.path()};
  PdfPages pages_{sender_, renderer_, office_, dir_.path(), noWaits()};
};

TEST_F(PdfPagesTest, DispatchByExtension) {
  const std::string pdf2 = kestrowan::testing::makePdf(2);
  // Stands in for Office: a .pptx reports a failed run and writes nothing, while other inputs
  // yield the same two-page PDF. That is why the .docx and .xlsx rows expect the same base64 as
  // the PDF row.
  converter_.script = [&](const fs::path& input, const fs::path& output) {
    if (input.extension() == ".pptx") return platform::OfficeRun{"exit status 1", "PowerPoint 오류", {}};
    writeBytes(output, pdf2);
    return platform::OfficeRun{};
  };
  struct Case {
    std::string name, input, error;
    size_t pages;
    std::string pdf;  // expected pdf_base64
  };
  const std::string b64 = base::base64Encode(pdf2);
  for (const Case& c : {
           // A PDF skips conversion and comes back as it was given, and the capital extension is
           // accepted. In the rows below, "notes" has no extension, so its message ends after the
           // colon, and .TIFF is reported in lower case.
           Case{"Report.PDF", b64, "", 2, b64},
           Case{"C:\\docs\\a.docx", base::base64Encode("docx bytes"), "", 2, b64},
           Case{"표.xlsx", base::base64Encode("xlsx bytes"), "", 2, b64},
           Case{"발표.pptx", base::base64Encode("pptx bytes"), "페이지 이미지를 생성하지 못했습니다", 0, ""},
           Case{"notes", base::base64Encode("x"), "지원하지 않는 파일 형식: ", 0, ""},
           Case{"scan.TIFF", base::base64Encode("x"), "지원하지 않는 파일 형식: .tiff", 0, ""},
           Case{"a.pdf", "%%not base64", "데이터 디코딩 실패", 0, ""},
           Case{"broken.pdf", base::base64Encode("not a pdf"), "페이지 이미지를 생성하지 못했습니다", 0, ""},
       }) {
    const PdfConvertResult r = pages_.ConvertToPdfAndImages(c.name, c.input);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.success, c.error.empty()) << c.name;
    EXPECT_EQ(r.pages.size(), c.pages) << c.name;
    EXPECT_EQ(r.pdf_base64, c.pdf) << c.name;
    for (const std::string& page : r.pages) EXPECT_EQ(base::base64Decode(page)->substr(0, 4), "\x89PNG") << c.name;
  }
  // The Office step saw only the last element of the name, inside its own folder.
  ASSERT_GE(converter_.calls.size(), 1u);
  // The first call is the .docx, the second row of the table, since the PDF before it never
  // reaches the converter.
  EXPECT_EQ(converter_.calls[0].first, "word");
  // On Linux a backslash does not separate path elements, so fs::path alone would take
  // "C:\docs\a.docx" as one file name. This passes because the Windows folders were cut off
  // beforehand.
  EXPECT_EQ(converter_.calls[0].second.filename(), "a.docx");
  // Two levels up is the scratch folder, so the input lay in a subfolder of it and not directly
  // inside.
  EXPECT_EQ(converter_.calls[0].second.parent_path().parent_path(), dir_.path());
  // Nothing outlives a call.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PdfPagesTest, TheJsonFormHasNullPagesWhenThereAreNone) {
  EXPECT_EQ(base::Json(pages_.ConvertToPdfAndImages("notes", "")).dump(),
            R"({"success":false,"pdf_base64":"","pages":null,"page_count":0,"error":"지원하지 않는 파일 형식: "})");
  // No count is passed in: page_count 2 follows from the two pages. The empty error drops out of
  // the JSON, while the empty pdf_base64 stays.
  PdfConvertResult ok{true, "", {"QQ==", "Qg=="}, ""};
  EXPECT_EQ(base::Json(ok).dump(), R"({"success":true,"pdf_base64":"","pages":["QQ==","Qg=="],"page_count":2})");
}

TEST(RenderOutputLines, PagesFromTheLinesOrFromTheFolder) {
  kestrowan::testing::ScratchDir dir("renderlines");
  const fs::path p1 = dir.path() / "page_0001.png", p2 = dir.path() / "page_0002.png";
  // The Hangul name does not follow the page_ pattern, so a PAGE: line can name it but the search
  // of the folder passes it over.
  const fs::path small = dir.path() / "page_0003.png", hangul = dir.path() / "보고서 1.png";
  writeBytes(p1, kPng + "1");
  writeBytes(p2, kPng + "2");
  writeBytes(small, std::string(100, 's'));
  writeBytes(hangul, kPng + "h");
  const PageChainTiming t = noWaits();
  // Cuts the shared 208 bytes off, leaving the suffix that names the page. Were the 100-byte file
  // let through, substr would throw and fail the test.
  auto decoded = [](const std::vector<std::string>& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) out.push_back(base::base64Decode(p)->substr(kPng.size()));
    return out;
  };
  using V = std::vector<std::string>;
  // CR LF lines, a path with Hangul and spaces, the order of the lines kept.
  EXPECT_EQ(decoded(pagesFromRenderOutput("PAGECOUNT:2\r\nPAGE: " + hangul.string() + " \r\nPAGE:" + p1.string() + "\r\n",
                                          dir.path(), t)),
            (V{"h", "1"}));
  // A failure after two pages keeps those two; a page of 100 bytes is missing.
  EXPECT_EQ(decoded(pagesFromRenderOutput("PAGECOUNT:3\nPAGE:" + p1.string() + "\nPAGE:" + p2.string() + "\nPAGE:" +
                                              small.string() + "\nERROR:렌더링 실패\nINNER:x",
                                          dir.path(), t)),
            (V{"1", "2"}));
  // No PAGE: line at all: the folder's page files by name, the small one left out.
  EXPECT_EQ(decoded(pagesFromRenderOutput("ERROR:boom", dir.path(), t)), (V{"1", "2"}));
  // PAGE: lines naming only missing files also fall back to the folder.
  EXPECT_EQ(decoded(pagesFromRenderOutput("PAGE:" + (dir.path() / "gone.png").string(), dir.path(), t)), (V{"1", "2"}));
}

TEST_F(PdfPagesTest, HwpChainFallsBackToDirectExportWithoutTheMarker) {
  // The worker answers with an error text, or an empty string for success. Both PDF requests fail
  // here, which leaves direct export of the pages.
  FakeHwpWorker worker(queue_, [](const HwpTask& task) -> std::string {
    if (task.output_type == "pdf") return "HWP 파일 열기 실패";
    const fs::path dir = fs::path(task.output_path).parent_path();
    // The file at the requested path is the marker, not a page. It is as large as a real page, so
    // its size cannot be what keeps it out of the result.
    writeBytes(task.output_path, kPng + "marker");
    writeBytes(dir / "out1.png", kPng + "1");
    writeBytes(dir / "out2.png", kPng + "2");
    // Four bytes are too few for a page, so out3.png is dropped and two pages remain.
    writeBytes(dir / "out3.png", "tiny");
    return "";
  });
  const PdfConvertResult r = pages_.ConvertToPdfAndImages("가정통신문.hwpx", base::base64Encode("hwpx"));
  EXPECT_TRUE(r.success);
  // Direct export gives images but no PDF, and the call still succeeds without one.
  EXPECT_EQ(r.pdf_base64, "");
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(base::base64Decode(r.pages[0]), kPng + "1");
  EXPECT_EQ(base::base64Decode(r.pages[1]), kPng + "2");
  // One conversion asks for a PDF twice before it turns to direct export. The list is compared
  // here because the next conversion uses the same worker.
  EXPECT_EQ(worker.types(), (std::vector<std::string>{"pdf", "pdf", "pages"}));

  // The entry point for pages alone must give the same images, even when the name is a full
  // Windows path.
  const HwpPagesResult same = pages_.ConvertHwpToPages("C:\\x\\가정통신문.hwpx", base::base64Encode("hwpx"));
  EXPECT_TRUE(same.success);
  EXPECT_EQ(same.pages, r.pages);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PdfPagesTest, HwpChainRendersTheWorkersPdf) {
  const std::string pdf3 = kestrowan::testing::makePdf(3);
  FakeHwpWorker worker(queue_, [&](const HwpTask& task) -> std::string {
    // Any request but "pdf" gets an error, and the list of types at the end shows that none was
    // made: a good PDF makes direct export needless.
    if (task.output_type != "pdf") return "unexpected";
    writeBytes(task.output_path, pdf3);
    return "";
  });
  const PdfConvertResult r = pages_.ConvertToPdfAndImages("a.HWP", base::base64Encode("hwp"));
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.pdf_base64, base::base64Encode(pdf3));
  EXPECT_EQ(r.pages.size(), 3u);
  EXPECT_EQ(worker.types(), (std::vector<std::string>{"pdf", "pdf"}));
}

// A nearly empty form prints a PDF under 1,000 bytes: whole, it is rendered with no wait; cut
// before its trailer, the copy waits for the rest.
TEST_F(PdfPagesTest, AWholeSmallPdfIsRenderedWithoutWaiting) {
  // The worker captures this by reference, so one worker serves both rounds and writes whichever
  // bytes the loop has just put here.
  std::string pdf;
  FakeHwpWorker worker(queue_, [&](const HwpTask& task) -> std::string {
    if (task.output_type != "pdf") return "no direct export here";
    writeBytes(task.output_path, pdf);
    return "";
  });
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    pdf = kestrowan::testing::smallBlankPdf(857, whole);
    // Guards the test itself: from 1,000 bytes up, the file would no longer be the small case
    // meant here.
    ASSERT_LT(pdf.size(), 1000u);
    int waits = 0;
    PageChainTiming timing = noWaits();
    // Counts the pauses in place of sleeping. The fixture's pages_ already has its own timing, so
    // each round builds a PdfPages around this one.
    timing.sleep = [&](std::chrono::milliseconds) { ++waits; };
    PdfPages pages(sender_, renderer_, office_, dir_.path(), timing);
    const PdfConvertResult r = pages.ConvertToPdfAndImages("form.hwp", base::base64Encode("hwp"));
    if (whole) {
      EXPECT_TRUE(r.success);
      EXPECT_EQ(r.pages.size(), 1u);
      EXPECT_EQ(waits, 0);
    } else {
      // Pauses fall between attempts, with none after the last: three attempts, for example, would
      // make two pauses.
      EXPECT_EQ(waits, timing.copy_attempts - 1);
    }
  }
}

// A document past the renderer's bounds is refused with the reason, so the teacher does not
// try it again.
TEST_F(PdfPagesTest, ARefusedPdfSaysWhy) {
  // 3,000 blank pages are well past the 500 that the message names. The reason is added in
  // brackets to the usual failure message.
  const PdfConvertResult r =
      pages_.ConvertToPdfAndImages("학사일정.pdf", base::base64Encode(kestrowan::testing::blankPagesPdf(3000)));
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "페이지 이미지를 생성하지 못했습니다 (500쪽을 넘는 문서입니다)");
  EXPECT_TRUE(r.pages.empty());
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PdfPagesTest, HwpPagesFailWithTheOneMessageWhenEveryStepFails) {
  FakeHwpWorker worker(queue_, [](const HwpTask&) { return std::string("한컴워드 COM 객체 생성 실패"); });
  const HwpPagesResult r = pages_.ConvertHwpToPages("a.hwp", base::base64Encode("hwp"));
  EXPECT_FALSE(r.success);
  // The worker's own text about the COM object does not reach the caller, who gets the general
  // message.
  EXPECT_EQ(r.error, "페이지 이미지를 생성하지 못했습니다");
  EXPECT_EQ(base::Json(r).dump(),
            R"({"success":false,"pages":null,"page_count":0,"error":"페이지 이미지를 생성하지 못했습니다"})");
  // Input that is not base64 has its own message, distinct from that of a chain that ran and
  // failed.
  EXPECT_EQ(pages_.ConvertHwpToPages("a.hwp", "???").error, "데이터 디코딩 실패");
}

TEST(PdfPagesLibreOffice, RealDocxAndXlsxBecomePdfAndPages) {
  platform::LibreOfficeConverter converter;
  // The skip returns from the test, so nothing below runs on a computer without LibreOffice.
  if (!converter.available("word")) GTEST_SKIP() << "LibreOffice is not installed";
  kestrowan::testing::ScratchDir dir("pdfpages_lo");
  // No worker serves this queue: .docx and .xlsx files go through the Office converter instead.
  HwpTaskQueue queue{1};
  HwpTaskSender sender{queue};
  platform::PopplerPdfRenderer renderer;
  OfficeConvert office{converter, dir.path()};
  PdfPages pages{sender, renderer, office, dir.path(), noWaits()};

  const OfficeConvertResult word = office.ConvertWordToPdf("2024 계획.docx", base::base64Encode(kestrowan::testing::makeDocx(2)));
  EXPECT_TRUE(word.success) << word.error;
  EXPECT_EQ(word.file_name, "2024 계획.pdf");
  EXPECT_EQ(base::base64Decode(word.data)->substr(0, 5), "%PDF-");
  // The size counts the PDF's own bytes, not the longer base64 text that carries them.
  EXPECT_EQ(word.size, static_cast<int64_t>(base::base64Decode(word.data)->size()));

  const PdfConvertResult sheet = pages.ConvertToPdfAndImages("출석부.xlsx", base::base64Encode(kestrowan::testing::makeXlsx()));
  EXPECT_TRUE(sheet.success) << sheet.error;
  EXPECT_EQ(sheet.pages.size(), 1u);
  EXPECT_EQ(base::base64Decode(sheet.pdf_base64)->substr(0, 5), "%PDF-");

  const PdfConvertResult doc = pages.ConvertToPdfAndImages("a.docx", base::base64Encode(kestrowan::testing::makeDocx(3)));
  EXPECT_EQ(doc.pages.size(), 3u) << doc.error;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The page chain behind the real worker and our HWPX engine: its PDF rendered page by page.
TEST(PdfPagesHwpxEngine, AnHwpxBecomesOneImagePerPage) {
  kestrowan::testing::ScratchDir dir("pdfpages_hwpx");
  kestrowan::testing::ScratchDir work("pdfpages_hwpx_work");
  // Two short paragraphs would fit on one page; pageBreak="1" on the second is what makes two.
  const std::string section =
      R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)"
      R"(<hp:p><hp:run><hp:t>현장체험학습 안내</hp:t></hp:run></hp:p>)"
      R"(<hp:p pageBreak="1"><hp:run><hp:t>준비물</hp:t></hp:run></hp:p></hs:sec>)";
  const std::string hwpx =
      hwp::testing::makeArchive({{"mimetype", "application/hwp+zip"}, {"Contents/section0.xml", section}});
  hwp::HwpxAutomation engine;
  testing::WorkerRig rig(engine);
  LinkedEngineSource engine_source;
  HwpTaskExecution execution(rig.worker, engine_source, work.path());
  // Conversions wait for their answers on the test's thread, so the worker loop needs a thread of
  // its own, started before the first call.
  std::thread loop([&] { rig.worker.startHwpWorker(); });
  HwpTaskSender sender{rig.queue};
  FakeOfficeConverter converter;
  platform::PopplerPdfRenderer renderer;
  OfficeConvert office{converter, dir.path()};
  PdfPages pages{sender, renderer, office, dir.path(), noWaits()};

  const HwpPagesResult r = pages.ConvertHwpToPages("C:\\문서\\안내.hwpx", base::base64Encode(hwpx));
  // A .hwp of 608 bytes with no document in it: the chain has to end in the general failure, and
  // the worker has to survive it.
  const HwpPagesResult binary = pages.ConvertHwpToPages(
      "옛문서.hwp", base::base64Encode(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')));
  // Closing the queue lets the loop return; without it join would wait for ever. Both come before
  // the checks, because a failed ASSERT leaves the test at once and destroying a thread not yet
  // joined ends the program.
  rig.queue.close();
  loop.join();

  EXPECT_TRUE(r.success) << r.error;
  EXPECT_EQ(base::Json(r)["page_count"], 2);
  ASSERT_EQ(r.pages.size(), 2u);
  for (const std::string& page : r.pages) {
    // A page that does not decode becomes an empty string, which the size check stops before be32
    // reads up to byte 23.
    const std::string png = base::base64Decode(page).value_or("");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG keeps its width at byte 16 and its height at byte 20, high byte first. The cast to
    // uint8_t comes first because char may be signed: 1240 is 00 00 04 D8, and D8 would otherwise
    // widen to a negative number.
    auto be32 = [&](size_t at) {
      return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 | uint32_t(uint8_t(png[at + 2])) << 8 |
             uint32_t(uint8_t(png[at + 3]));
    };
    // A4 at 150 dpi.
    EXPECT_EQ(be32(16), 1240u);
    // 297 mm / 25.4 × 150 is 1753.9, rounded to 1754; the 210 mm width gives 1240 in the same way.
    EXPECT_EQ(be32(20), 1754u);
  }
  // Differing images show that the second page was drawn, not the first one twice.
  EXPECT_NE(r.pages[0], r.pages[1]);
  EXPECT_FALSE(binary.success);
  EXPECT_EQ(binary.error, kNoPageImages);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(fs::is_empty(work.path()));
}

}  // namespace
}  // namespace kestrowan::documents
