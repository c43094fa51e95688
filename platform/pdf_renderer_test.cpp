/*
 * Checks the page images, output lines and reasons of both renderers, and the Windows script and
 * arguments as text, without running PowerShell. The poppler tests draw real PDFs made on the
 * spot, while the child renderer gets small shell scripts in place of a rendering program, so that
 * a hang, a crash or a refusal can be staged. Tests that touch files work in a scratch folder,
 * which holds both the input and the page images.
 */
#include "platform/pdf_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_pdf.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(PopplerPdfRenderer, WritesNumberedPngPagesAndAnswersInScriptLines) {
  testing::ScratchDir dir("pdfrender");
  testing::writePdf(dir.path() / "in.pdf", 3);
  PdfRenderRun run = PopplerPdfRenderer().render(dir.path() / "in.pdf", dir.path());
  EXPECT_EQ(run.error, "");
  const std::string expected = "PAGECOUNT:3\nPAGE:" + (dir.path() / "page_0001.png").string() + "\nPAGE:" +
                               (dir.path() / "page_0002.png").string() + "\nPAGE:" +
                               (dir.path() / "page_0003.png").string() + "\n";
  // The whole text is compared, so an extra line, a changed order or a missing last newline fails
  // too.
  EXPECT_EQ(run.output, expected);
  for (const char* name : {"page_0001.png", "page_0002.png", "page_0003.png"}) {
    const std::string png = kestrowan::testing::readWholeFile(dir.path() / name);
    ASSERT_GT(png.size(), 100u) << name;
    // The eight bytes that open every PNG file; the size check above keeps an empty or cut-off
    // file from getting this far.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

TEST(PopplerPdfRenderer, ANonPdfGivesAnErrorLineAndNoPages) {
  testing::ScratchDir dir("pdfrender");
  std::ofstream(dir.path() / "bad.pdf") << "not a pdf at all";
  PdfRenderRun run = PopplerPdfRenderer().render(dir.path() / "bad.pdf", dir.path());
  EXPECT_NE(run.error, "");
  EXPECT_THAT(run.output, ::testing::StartsWith("ERROR:"));
  EXPECT_FALSE(fs::exists(dir.path() / "page_0001.png"));
}

// A 7200 x 7200 pt page would be a 15000 x 15000 image (about 900 MB of pixels): refused with
// an error line before any pixel is drawn; the normal page before it stays valid.
TEST(PopplerPdfRenderer, APageBeyondThePixelBudgetIsRefused) {
  testing::ScratchDir dir("pdfrender");
  // The text has no xref table, so poppler has to rebuild it from the objects, which spares the
  // test any byte offsets. Page 1 is A4; page 2 comes to 225 million pixels against a limit of 50
  // million.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
      "4 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 7200 7200]>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n";
  std::ofstream(dir.path() / "huge.pdf", std::ios::binary) << pdf;
  const auto started = std::chrono::steady_clock::now();
  PdfRenderRun run = PopplerPdfRenderer().render(dir.path() / "huge.pdf", dir.path());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(run.error, "page 2 is too large to render");
  // ERROR follows straight after page 1's line, so no PAGE line was written for the refused page.
  EXPECT_THAT(run.output, HasSubstr("PAGE:" + (dir.path() / "page_0001.png").string() + "\nERROR:"));
  EXPECT_FALSE(fs::exists(dir.path() / "page_0002.png"));
}

TEST(PdfPageImageName, FourDigitsFromOne) {
  EXPECT_EQ(pdfPageImageName(1), "page_0001.png");
  EXPECT_EQ(pdfPageImageName(12345), "page_12345.png");
}

TEST(WindowsPageRender, PathsReachTheScriptOnlyAsNamedParameters) {
  const fs::path script = "C:\\t\\pdfconv_1\\pages\\render.ps1", pdf = "C:\\t\\보고서 '1'.pdf", out = "C:\\t\\pages";
  // The quotes, space and Korean letters in the PDF's name must arrive unchanged, as one element
  // of the list.
  EXPECT_EQ(windowsPageRenderArgv(script, pdf, out),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-File", script.string(), "-PdfPath", pdf.string(), "-OutDir", out.string()}));
  const std::string& text = windowsPageRenderScript();
  EXPECT_THAT(text, ::testing::StartsWith("param([string]$PdfPath, [string]$OutDir)"));
  for (const char* line : {"\"PAGECOUNT:\"", "\"PAGE:\"", "\"ERROR:\"", "\"INNER:\"", "page_{0:D4}.png",
                           "LoadFromStreamAsync", "OutputEncoding = [System.Text.Encoding]::UTF8"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // The script is a fixed text: paths come in through its parameters and are not pasted into it.
  EXPECT_THAT(text, Not(HasSubstr("C:\\")));
}

// A small file of 3,000 blank pages is refused before any page is drawn; a 10-page one renders.
TEST(PopplerPdfRenderer, MoreThanFiveHundredPagesAreRefusedAtOnce) {
  testing::ScratchDir dir("pdfrender");
  std::ofstream(dir.path() / "many.pdf", std::ios::binary) << kestrowan::testing::blankPagesPdf(3000);
  const auto started = std::chrono::steady_clock::now();
  const PdfRenderRun many = PopplerPdfRenderer().render(dir.path() / "many.pdf", dir.path());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(many.reason, kPdfReasonTooManyPages);
  // The count is still reported, and ERROR comes directly after it, so no page was drawn in
  // between.
  EXPECT_THAT(many.output, HasSubstr("PAGECOUNT:3000\nERROR:"));
  EXPECT_FALSE(fs::exists(dir.path() / "page_0001.png"));

  // The same generator with 10 pages renders, which shows that the count caused the refusal and
  // not the generated file. It reuses the folder, so the check for a missing page_0001.png has to
  // come before this run.
  std::ofstream(dir.path() / "ten.pdf", std::ios::binary) << kestrowan::testing::blankPagesPdf(10);
  const PdfRenderRun ten = PopplerPdfRenderer().render(dir.path() / "ten.pdf", dir.path());
  EXPECT_EQ(ten.error, "");
  EXPECT_EQ(ten.reason, "");
  EXPECT_TRUE(fs::exists(dir.path() / "page_0010.png"));
}

// Stand-ins for the rendering child: one that hangs is stopped at the limit, and its page gone,
// while another call answers meanwhile; one that dies or refuses leaves no pages either.
TEST(ChildPdfRenderer, AHangingChildIsStoppedAtTheLimitWhileOthersAnswer) {
  testing::ScratchDir dir("childrender");
  // Builds a script that gets the PDF as $1 and the folder as $2. It writes a page first in every
  // case, so a later check that the page is gone proves a removal. The PDF itself is not read, so
  // in.pdf need not exist. Each script has its own output folder, since clearing a shared one
  // would take the other run's page.
  auto standIn = [&](const std::string& name, const std::string& body) {
    const fs::path script = dir.path() / name;
    std::ofstream(script) << "#!/bin/sh\nprintf 'PNG' > \"$2/page_0001.png\"\necho PAGECOUNT:1\n" << body;
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dir.path() / (name + "_out"));
    return std::vector<std::string>{script.string()};
  };
  // With exec, sleep takes over the shell's process, so stopping the child leaves no separate
  // sleep behind. It uses hardly any CPU time, so it is the elapsed time that ends it.
  ChildPdfRenderer hanging(standIn("hang", "exec sleep 30\n"), std::chrono::milliseconds(1500));
  ChildPdfRenderer quick(standIn("quick", "echo \"PAGE:$2/page_0001.png\"\n"), std::chrono::milliseconds(1500));
  PdfRenderRun hung;
  const auto started = std::chrono::steady_clock::now();
  // The thread writes hung, so it is read only after join().
  std::thread slow([&] { hung = hanging.render(dir.path() / "in.pdf", dir.path() / "hang_out"); });
  const PdfRenderRun answered = quick.render(dir.path() / "in.pdf", dir.path() / "quick_out");
  const auto quick_took = std::chrono::steady_clock::now() - started;
  slow.join();
  const auto hang_took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answered.error, "");
  EXPECT_THAT(answered.output, HasSubstr("PAGE:" + (dir.path() / "quick_out" / "page_0001.png").string()));
  EXPECT_LT(quick_took, hang_took);
  EXPECT_EQ(hung.reason, kPdfReasonTimedOut);
  // An unstopped child would take 30 s; the limit is 1.5 s, and the rest of the 10 s is slack for
  // a busy machine.
  EXPECT_LT(hang_took, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(dir.path() / "hang_out" / "page_0001.png"));

  struct Case {
    const char* name;
    std::string body;
    std::string reason;
  };
  // The two cases take different paths. The first ends by a signal, so the renderer supplies the
  // reason itself. The second exits with 0, so reason and error come from its own lines, and the
  // pages are removed because a reason was given.
  const Case cases[] = {
      {"dies", "kill -ABRT $$\n", kPdfReasonTooLarge},
      {"refuses", "echo ERROR:too many\necho REASON:" + std::string(kPdfReasonTooManyPages) + "\n", kPdfReasonTooManyPages},
  };
  for (const Case& c : cases) {
    ChildPdfRenderer child(standIn(c.name, c.body), std::chrono::seconds(5));
    // The folder name must match the one standIn made, the script's name plus "_out", or the
    // script could not write its page and the last check would prove nothing.
    const PdfRenderRun run = child.render(dir.path() / "in.pdf", dir.path() / (std::string(c.name) + "_out"));
    EXPECT_EQ(run.reason, c.reason) << c.name;
    EXPECT_NE(run.error, "") << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(c.name) + "_out") / "page_0001.png")) << c.name;
  }
}

}  // namespace
}  // namespace kestrowan::platform
