#include "platform/office_converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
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

// Random bytes and a text file under each Office extension: with the kind's import filter
// LibreOffice refuses them (and says so on an exit status of 0) instead of importing by content.
TEST(LibreOfficeConverter, ContentOfAnotherTypeUnderAnOfficeNameIsRefused) {
  LibreOfficeConverter office;
  if (!office.available("word")) GTEST_SKIP() << "LibreOffice is not installed";
  kestrowan::testing::ScratchDir dir("officeconv_refuse");
  std::string random(20000, '\0');
  uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::string text = "가정통신문\n내일은 현장체험학습이 있습니다.\n";
  struct Case {
    std::string kind, ext;
  };
  const Case cases[] = {{"word", ".docx"}, {"word", ".doc"},  {"excel", ".xlsx"},
                        {"excel", ".xls"}, {"powerpoint", ".pptx"}, {"powerpoint", ".ppt"}};
  // All twelve side by side: each run starts an office of its own, which is most of its time.
  struct Run {
    std::string label;
    OfficeRun result;
  };
  std::vector<Run> runs;
  for (const std::string* content : std::initializer_list<const std::string*>{&random, &text})
    for (const Case& c : cases) runs.push_back({(content == &random ? "random" : "text") + c.ext, {}});
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i % std::size(cases)];
    const fs::path in = dir.path() / runs[i].label;
    std::ofstream(in, std::ios::binary) << (i < std::size(cases) ? random : text);
    threads.emplace_back([&, i, in] { runs[i].result = office.convert(c.kind, in, in.string() + ".pdf"); });
  }
  for (std::thread& t : threads) t.join();
  for (const Run& r : runs) {
    EXPECT_NE(r.result.error, "") << r.label << ": " << r.result.output;
    EXPECT_FALSE(fs::exists(dir.path() / (r.label + ".pdf"))) << r.label;
    EXPECT_THAT(r.result.output, Not(HasSubstr("javaldx"))) << r.label;
  }
}

// A stand-in for LibreOffice whose first start aborts the way the real one does under load
// (its launcher script then ends with 128 + SIGABRT): the conversion starts once more, with a
// profile of its own, and succeeds.
TEST(LibreOfficeConverter, AStartThatAbortsIsRetriedOnceWithAFreshProfile) {
  kestrowan::testing::ScratchDir dir("officeconv_retry");
  const fs::path fake = dir.path() / "soffice", log = dir.path() / "runs.log", in = dir.path() / "계획.docx";
  std::ofstream(fake) << "#!/bin/sh\n"
                         "echo \"$@\" >> '" << log.string() << "'\n"
                         "echo 'Warning: failed to launch javaldx - java may not function correctly'\n"
                         "if [ ! -f '" << (dir.path() / "started").string() << "' ]; then\n"
                         "  touch '" << (dir.path() / "started").string() << "'\n"
                         "  echo 'terminate called after throwing an instance of WrappedTargetRuntimeException' >&2\n"
                         "  sh -c 'kill -ABRT $$'\n"
                         "  exit $?\n"
                         "fi\n"
                         "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                         "printf '%%PDF-1.4 stand-in' > \"$out/$(basename \"$1\" .docx).pdf\"\n";
  fs::permissions(fake, fs::perms::owner_all);
  std::ofstream(in) << "PK";
  LibreOfficeConverter office(fake.string());
  const OfficeRun run = office.convert("word", in, dir.path() / "out.pdf");
  EXPECT_EQ(run.error, "") << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("javaldx")));
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "out.pdf"), "%PDF-1.4 stand-in");
  std::istringstream runs(kestrowan::testing::readWholeFile(log));
  std::vector<std::string> lines;
  for (std::string line; std::getline(runs, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("--infilter=MS Word 2007 XML"));
  // Each start had a profile folder of its own.
  auto profileOf = [](const std::string& l) { return l.substr(0, l.find(' ')); };
  EXPECT_NE(profileOf(lines[0]), profileOf(lines[1]));

  // A stand-in that always aborts: the second failure is the answer, and there is no third start.
  std::ofstream(fake) << "#!/bin/sh\necho x >> '" << log.string() << "'\nsh -c 'kill -ABRT $$'\nexit $?\n";
  const OfficeRun failed = office.convert("word", in, dir.path() / "out2.pdf");
  EXPECT_EQ(failed.error, "exit status 134");
  const std::string all_runs = kestrowan::testing::readWholeFile(log);
  EXPECT_EQ(std::count(all_runs.begin(), all_runs.end(), '\n'), 4);
}

// A converter that wants far more memory than its limit fails like any failed run, instead of
// taking the PC's memory (the limit passes to the programs it starts).
TEST(LibreOfficeConverter, AConverterPastItsMemoryLimitFails) {
  kestrowan::testing::ScratchDir dir("officeconv_memory");
  const fs::path fake = dir.path() / "soffice", in = dir.path() / "a.docx";
  std::ofstream(fake) << "#!/bin/sh\n"
                         "python3 -c 'x = bytearray(256 << 20)' || exit 1\n"
                         "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                         "printf '%%PDF-1.4' > \"$out/a.pdf\"\n";
  fs::permissions(fake, fs::perms::owner_all);
  std::ofstream(in) << "PK";
  LibreOfficeConverter limited(fake.string(), std::chrono::seconds(60), size_t{64} << 20, dir.path());
  const OfficeRun run = limited.convert("word", in, dir.path() / "out.pdf");
  EXPECT_EQ(run.error, "exit status 1");
  EXPECT_THAT(run.output, HasSubstr("MemoryError"));
  EXPECT_FALSE(fs::exists(dir.path() / "out.pdf"));
  // The same converter with room to spare goes through; its work folders stayed where it was told.
  LibreOfficeConverter roomy(fake.string(), std::chrono::seconds(60), size_t{2} << 30, dir.path());
  EXPECT_EQ(roomy.convert("word", in, dir.path() / "out.pdf").error, "");
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "out.pdf"), "%PDF-1.4");
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().rfind("officeprofile_", 0), 0u) << "left behind: " << e.path();
}

TEST(OfficeImportFilter, TheKindAndTheExtensionChooseTheFilter) {
  EXPECT_EQ(officeImportFilter("word", "/a/B.DOCX"), "MS Word 2007 XML");
  EXPECT_EQ(officeImportFilter("excel", "a.xls"), "MS Excel 97");
  EXPECT_EQ(officeImportFilter("powerpoint", "a.ppt"), "MS PowerPoint 97");
  EXPECT_EQ(officeImportFilter("excel", "a.docx"), "");
  EXPECT_EQ(officeImportFilter("word", "notes"), "");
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
