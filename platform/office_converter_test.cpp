#include "platform/office_converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_office.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(LibreOfficeConverter, ConvertsADocxAndAnXlsxSideBySideInFoldersWithSpaces) {
  LibreOfficeConverter office;
  if (!office.available("word")) GTEST_SKIP() << "LibreOffice is not installed";
  kestrowan::testing::ScratchDir dir("officeconv test");
  const fs::path docx = dir.path() / "2024 계획.docx", xlsx = dir.path() / "출석 부.xlsx";
  std::ofstream(docx, std::ios::binary) << kestrowan::testing::makeDocx(2);
  std::ofstream(xlsx, std::ios::binary) << kestrowan::testing::makeXlsx();
  OfficeRun word, excel;
  std::thread other([&] { excel = office.convert("excel", xlsx, dir.path() / "sheet.pdf"); });
  word = office.convert("word", docx, dir.path() / "2024 계획.pdf");
  other.join();
  EXPECT_EQ(word.error, "") << word.output;
  EXPECT_EQ(excel.error, "") << excel.output;
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "2024 계획.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "sheet.pdf").substr(0, 5), "%PDF-");
}

TEST(LibreOfficeConverter, AMissingProgramIsAFailureWithItsOwnMessage) {
  kestrowan::testing::ScratchDir dir("officeconv");
  std::ofstream(dir.path() / "broken.xlsx") << "PK";
  LibreOfficeConverter missing("kestrowan-no-such-office");
  EXPECT_FALSE(missing.available("word"));
  OfficeRun run = missing.convert("word", dir.path() / "broken.xlsx", dir.path() / "x.pdf");
  EXPECT_THAT(run.error, HasSubstr("executable file not found"));
  EXPECT_EQ(run.output, "LibreOffice를 찾을 수 없습니다.");
}

TEST(WindowsOfficeScripts, MacrosAreForceDisabledAndPathsArriveOnlyAsParameters) {
  struct Case {
    std::string kind, prog_id, open, write;
  };
  for (const Case& c : {Case{"word", "Word.Application", "Documents.Open($inPath)", "ExportAsFixedFormat($outPath, 17)"},
                        Case{"excel", "Excel.Application", "Workbooks.Open($inPath)", "ExportAsFixedFormat(0, $outPath)"},
                        Case{"powerpoint", "PowerPoint.Application", "Presentations.Open($inPath, $true, $false, $false)",
                             "SaveAs($outPath, 32)"}}) {
    const std::string& s = windowsOfficeScript(c.kind);
    EXPECT_THAT(s, ::testing::StartsWith("param([string]$inPath, [string]$outPath)")) << c.kind;
    for (const std::string& part : {"New-Object -ComObject " + c.prog_id, c.open, c.write, std::string("exit 1"),
                                    std::string("ReleaseComObject($app)"), std::string("$app.Quit()")}) {
      EXPECT_THAT(s, HasSubstr(part)) << c.kind;
    }
    // Macros are off before the document is opened.
    EXPECT_LT(s.find("AutomationSecurity = 3"), s.find(c.open)) << c.kind;
  }
  EXPECT_EQ(windowsOfficeScript("notes"), "");

  const std::string& strict = windowsStrictExcelScript();
  EXPECT_LT(strict.find("Unblock-File"), strict.find("AutomationSecurity = 3"));
  EXPECT_LT(strict.find("AutomationSecurity = 3"), strict.find("Workbooks.Open($inPath, 0, $true)"));
  for (const char* part : {"Workbook 객체를 생성할 수 없습니다 (파일 손상 혹은 제한된 보기 상태)", "\"SUCCESS\"",
                           "\"Excel COM Error: \"", "ExportAsFixedFormat(0, $outPath, 0, $true, $false)"}) {
    EXPECT_THAT(strict, HasSubstr(part));
  }

  const fs::path script = "C:\\t\\officeconv_1\\convert.ps1", in = "C:\\t\\a'; rm -r x.docx", out = "C:\\t\\a.pdf";
  EXPECT_EQ(windowsOfficeArgv(script, in, out),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                                      script.string(), "-inPath", in.string(), "-outPath", out.string()}));
  EXPECT_EQ(windowsOfficeProbeArgv("excel"),
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                      "New-Object -ComObject Excel.Application | Out-Null"}));
  EXPECT_EQ(windowsOfficeProbeArgv("powerpoint").back(), "New-Object -ComObject PowerPoint.Application | Out-Null");
  for (const std::string* s : {&windowsOfficeScript("word"), &strict}) EXPECT_THAT(*s, Not(HasSubstr("C:\\")));
}

}  // namespace
}  // namespace kestrowan::platform
