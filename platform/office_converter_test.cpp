/*
 * Exercises the converter at three depths: the filter choice as a function of kind, name and
 * bytes, whole conversions, and the text and command lines of the Windows scripts, which are
 * compared as strings and not run. Conversions use the installed LibreOffice, or skip without it,
 * when real import behaviour matters. Failures are forced with a small shell script named soffice,
 * which the converter starts by path. Most of those scripts append a line to runs.log at each
 * start, so counting its lines tells how often the converter tried. Tests that need files work in
 * a scratch folder of their own.
 */
#include "platform/office_converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <iterator>
#include <thread>

#include "base/process_runner.h"
#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_office.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(LibreOfficeConverter, ConvertsADocxAndAnXlsxSideBySideInFoldersWithSpaces) {
  LibreOfficeConverter office;
  // GTEST_SKIP returns from the test body, so nothing below runs on a machine without the program.
  if (!office.available("word")) GTEST_SKIP() << "LibreOffice is not installed";
  kestrowan::testing::ScratchDir dir("officeconv test");
  const fs::path docx = dir.path() / "2024 계획.docx", xlsx = dir.path() / "출석 부.xlsx";
  std::ofstream(docx, std::ios::binary) << kestrowan::testing::makeDocx(2);
  std::ofstream(xlsx, std::ios::binary) << kestrowan::testing::makeXlsx();
  OfficeRun word, excel;
  // One converter object serves both threads, so convert must keep nothing about a run in the
  // object. The lambda writes excel while this thread writes word, and excel may be read only
  // after the join.
  std::thread other([&] { excel = office.convert("excel", xlsx, dir.path() / "sheet.pdf"); });
  word = office.convert("word", docx, dir.path() / "2024 계획.pdf");
  other.join();
  EXPECT_EQ(word.error, "") << word.output;
  EXPECT_EQ(excel.error, "") << excel.output;
  // Five leading bytes are enough to tell a PDF from an empty file or one of another type, without
  // depending on the PDF version that follows.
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
  // A fixed start value gives the same bytes on each run, so a failure can be repeated. It must
  // not be zero, because the shifts and xors below would then yield zero for good.
  uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  // The text holds no comma, tab or semicolon. With a separator in it, the .xls case could pass as
  // delimited text, get the CSV filter and convert, and the refusal expected here would not come.
  const std::string text = "가정통신문\n내일은 현장체험학습이 있습니다.\n";
  struct Case {
    std::string kind, ext;
  };
  const Case cases[] = {{"word", ".docx"}, {"word", ".doc"},  {"excel", ".xlsx"},
                        {"excel", ".xls"}, {"powerpoint", ".pptx"}, {"powerpoint", ".ppt"}};
  // All twelve side by side: each run starts an office of its own, which is most of its time.
  struct Run {
    // Doubles as the file name: "random.docx" is written, and its PDF would be "random.docx.pdf".
    std::string label;
    OfficeRun result;
  };
  std::vector<Run> runs;
  // The order of the two loops is what the index arithmetic below relies on: six runs with random
  // bytes, then six with text. Run 8 is therefore text with cases[8 % 6], which is .xlsx, and its
  // label is "text.xlsx". The list is also complete before a thread starts, since a later
  // push_back could move the elements the threads write to.
  for (const std::string* content : std::initializer_list<const std::string*>{&random, &text})
    for (const Case& c : cases) runs.push_back({(content == &random ? "random" : "text") + c.ext, {}});
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i % std::size(cases)];
    const fs::path in = dir.path() / runs[i].label;
    std::ofstream(in, std::ios::binary) << (i < std::size(cases) ? random : text);
    // i and in are copied because both change or end with this pass of the loop. The rest is
    // captured by reference and outlives the threads: c refers to an element of cases, and each
    // thread writes to its own element of runs.
    threads.emplace_back([&, i, in] { runs[i].result = office.convert(c.kind, in, in.string() + ".pdf"); });
  }
  // The joins must come before the results are read, and before the vector goes away: destroying a
  // thread that is still joinable ends the program.
  for (std::thread& t : threads) t.join();
  for (const Run& r : runs) {
    EXPECT_NE(r.result.error, "") << r.label << ": " << r.result.output;
    // A refusal must leave nothing at the output path, or a caller that looks for the file would
    // take the run for a success.
    EXPECT_FALSE(fs::exists(dir.path() / (r.label + ".pdf"))) << r.label;
    // The launcher's Java warning has nothing to do with the document, so the converter is
    // expected to drop it from the logged output.
    EXPECT_THAT(r.result.output, Not(HasSubstr("javaldx"))) << r.label;
  }
}

// A stand-in for LibreOffice whose first start aborts the way the real one does under load
// (its launcher script then ends with 128 + SIGABRT): the conversion starts once more, with a
// profile of its own, and succeeds.
TEST(LibreOfficeConverter, AStartThatAbortsIsRetriedOnceWithAFreshProfile) {
  kestrowan::testing::ScratchDir dir("officeconv_retry");
  const fs::path fake = dir.path() / "soffice", log = dir.path() / "runs.log", in = dir.path() / "계획.docx";
  // The script logs its arguments, and the "started" file makes only the first start abort. The
  // inner sh kills itself, so the outer one lives on to pass the status along. On the second start
  // the loop shifts until one argument is left, which relies on the converter passing the input
  // last, and remembers the value after --outdir. The PDF is named after the input, as LibreOffice
  // does it.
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
  // A file written by ofstream has no execute permission, so without this the converter could not
  // start it.
  fs::permissions(fake, fs::perms::owner_all);
  std::ofstream(in) << "PK";
  LibreOfficeConverter office(fake.string());
  const OfficeRun run = office.convert("word", in, dir.path() / "out.pdf");
  EXPECT_EQ(run.error, "") << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("javaldx")));
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "out.pdf"), "%PDF-1.4 stand-in");
  // echo "$@" puts all arguments of a start on one line, so lines and starts match one to one.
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
  // The same converter picks up the rewritten script. Rewriting keeps the execute permission, so
  // it need not be set again.
  const OfficeRun failed = office.convert("word", in, dir.path() / "out2.pdf");
  // 128 + 6, the number of SIGABRT, as the shell reports a child ended by that signal.
  EXPECT_EQ(failed.error, "exit status 134");
  const std::string all_runs = kestrowan::testing::readWholeFile(log);
  // The log was not cleared: two lines from the first conversion and two from this one, so a third
  // start would give five.
  EXPECT_EQ(std::count(all_runs.begin(), all_runs.end(), '\n'), 4);
}

// A converter that wants far more memory than its limit fails like any failed run, instead of
// taking the PC's memory (the limit passes to the programs it starts).
TEST(LibreOfficeConverter, AConverterPastItsMemoryLimitFails) {
  kestrowan::testing::ScratchDir dir("officeconv_memory");
  const fs::path fake = dir.path() / "soffice", in = dir.path() / "a.docx";
  // Python asks for 256 MiB in one piece. Under the 64 MiB limit that raises MemoryError and the
  // script ends with 1 before it writes a PDF; under 2 GiB it goes through and the PDF is written.
  std::ofstream(fake) << "#!/bin/sh\n"
                         "python3 -c 'x = bytearray(256 << 20)' || exit 1\n"
                         "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                         "printf '%%PDF-1.4' > \"$out/a.pdf\"\n";
  fs::permissions(fake, fs::perms::owner_all);
  std::ofstream(in) << "PK";
  // The limit must still leave room for Python itself to start, as the test looks for its
  // MemoryError text. The last argument puts the work folders where the loop at the end can look
  // for them.
  LibreOfficeConverter limited(fake.string(), std::chrono::seconds(60), size_t{64} << 20, dir.path());
  const OfficeRun run = limited.convert("word", in, dir.path() / "out.pdf");
  EXPECT_EQ(run.error, "exit status 1");
  EXPECT_THAT(run.output, HasSubstr("MemoryError"));
  EXPECT_FALSE(fs::exists(dir.path() / "out.pdf"));
  // The same converter with room to spare goes through; its work folders stayed where it was told.
  LibreOfficeConverter roomy(fake.string(), std::chrono::seconds(60), size_t{2} << 30, dir.path());
  EXPECT_EQ(roomy.convert("word", in, dir.path() / "out.pdf").error, "");
  EXPECT_EQ(kestrowan::testing::readWholeFile(dir.path() / "out.pdf"), "%PDF-1.4");
  // rfind from position 0 can match only at the very start, so this is a prefix test. It covers
  // the failed run as well as the good one: both must have removed their folders.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().rfind("officeprofile_", 0), 0u) << "left behind: " << e.path();
}

TEST(OfficeImportFilter, TheKindAndTheExtensionChooseTheFilter) {
  // The extension is matched without regard to case, and the file need not exist: a .docx is
  // decided by its name.
  EXPECT_EQ(officeImportFilter("word", "/a/B.DOCX"), "MS Word 2007 XML");
  // No such file is written here, so there is no content to go by and the extension's own filter
  // is the answer.
  EXPECT_EQ(officeImportFilter("excel", "a.xls"), "MS Excel 97");
  EXPECT_EQ(officeImportFilter("powerpoint", "a.ppt"), "MS PowerPoint 97");
  // Kind and extension must agree. A known extension under the wrong kind gets no filter, just
  // like a name without an extension.
  EXPECT_EQ(officeImportFilter("excel", "a.docx"), "");
  EXPECT_EQ(officeImportFilter("word", "notes"), "");
}

// School systems export HTML, RTF and delimited text under Office names: a .xls or .doc that is
// no compound file goes by what it holds.
const std::string kHtmlTable =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>"
    "<table border=1><tr><td>학년</td><td>반</td><td>이름</td></tr><tr><td>3</td><td>2</td><td>김민수</td></tr>"
    "</table></body></html>\n";
// The last row has a comma inside quotes: counted plainly, the rows hold 3, 3 and 4 commas.
// Detection must still settle on the comma, so it cannot demand equal raw counts.
const std::string kCsv = "학년,반,번호,이름\r\n3,2,1,김민수\r\n3,2,2,\"이, 영희\"\r\n";
// The Korean text is written as hex escapes in the declared code page, so the file itself is plain
// ASCII. The conversion test looks for the same words in its PDF as for the HTML and CSV.
const std::string kRtf = "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0 Batang;}}\\f0 \\'c7\\'d0\\'b3\\'e2 3 "
                         "\\'b1\\'e8\\'b9\\'ce\\'bc\\'f6\\par}";

// Converts through the iconv program, fed on its standard input, so tests that call this need it
// on PATH. CP949 is the Windows superset of EUC-KR.
std::string euckr(const std::string& utf8) {
  base::ProcessOptions o;
  o.argv = {"iconv", "-f", "UTF-8", "-t", "CP949"};
  o.stdin_data = utf8;
  return base::runProcess(o).out;
}

// As school systems export a grade table for Excel: a meta line and a long style block before
// the table, in the Windows code page.
std::string styledTable() {
  // Sixty rules of over 80 bytes each put the table about 5 KB into the file, so a check that
  // looks for it only near the start would miss it.
  std::string style = "<style>\n";
  for (int i = 0; i < 60; ++i)
    style += ".xl" + std::to_string(i) + " { mso-style-parent:style0; font-family:\"맑은 고딕\"; mso-number-format:General; }\n";
  style += "</style>\n";
  const size_t table = kHtmlTable.find("<table");
  // The markup is ASCII and passes through the conversion unchanged; only the Korean text changes
  // its bytes, which then agree with the declared character set.
  return euckr("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">\n" + style + kHtmlTable.substr(table));
}

// The table alone in the Windows code page, with no character set declared anywhere.
std::string undeclaredEuckrTable() {
  // Starting at the table leaves out the head, whose utf-8 declaration would contradict the
  // converted bytes.
  const size_t table = kHtmlTable.find("<table");
  return euckr("<html><body>" + kHtmlTable.substr(table));
}

TEST(OfficeImportFilter, OfficeNamesThatAreNoCompoundFileGoByContent) {
  kestrowan::testing::ScratchDir dir("officefilter");
  const std::string csv_filter = "Text - txt - csv (StarCalc):";
  // 8 signature bytes and 504 zeros make 512. The case that uses it appends the CSV text, to show
  // that the signature decides and what follows does not turn the file into delimited text.
  const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));
  struct Case {
    const char* label;
    std::string kind, name, content, filter;
  };
  const Case cases[] = {
      {"HTML table", "excel", "성적일람표.xls", kHtmlTable, ""},
      {"HTML with a byte-order mark", "excel", "a.XLS", "\xEF\xBB\xBF  \r\n" + kHtmlTable, ""},
      {"HTML after a meta line and a long style block", "excel", "성적.xls", styledTable(), ""},
      {"a style block alone before the table", "excel", "a.xls", "<style>" + std::string(5000, ' ') + "</style>" + kHtmlTable.substr(kHtmlTable.find("<table")), ""},
      {"HTML after an XML declaration", "excel", "a.xls", "<?xml version=\"1.0\"?>\n" + std::string(5000, '\n') + kHtmlTable, ""},
      {"spreadsheet XML", "excel", "a.xls", "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">", ""},
      {"CSV in UTF-8", "excel", "명단.xls", kCsv, csv_filter + "44,34,76,1"},
      {"CSV in EUC-KR", "excel", "명단.xls", euckr(kCsv), csv_filter + "44,34,62,1"},
      {"tab-separated with a mark", "excel", "a.xls", "\xEF\xBB\xBF학년\t이름\n3\t김민수\n", csv_filter + "9,34,76,1"},
      {"semicolons", "excel", "a.xls", "a;b;c\n1;2;3\n", csv_filter + "59,34,76,1"},
      {"RTF as .doc", "word", "가정통신문.doc", kRtf, ""},
      {"HTML as .doc", "word", "a.doc", kHtmlTable, ""},
      {"a real workbook", "excel", "a.xls", compound + kCsv, "MS Excel 97"},
      {"plain lines with no separator", "excel", "a.xls", "가정통신문\n내일은 현장체험학습이 있습니다.\n", "MS Excel 97"},
      {"one line is no table", "excel", "a.xls", "a,b,c\n", "MS Excel 97"},
      {"binary bytes", "excel", "a.xls", std::string("a,b\n\x01\x02,\0\n", 10), "MS Excel 97"},
      {"CSV as .doc", "word", "a.doc", kCsv, "MS Word 97"},
      {"HTML as .xlsx keeps the filter", "excel", "a.xlsx", kHtmlTable, "Calc MS Excel 2007 XML"},
      {"HTML as .ppt keeps the filter", "powerpoint", "a.ppt", kHtmlTable, "MS PowerPoint 97"},
  };
  for (const Case& c : cases) {
    const fs::path in = dir.path() / c.name;
    // Several cases share the name a.xls. Opening truncates the file, so each check sees only its
    // own content, provided the cases run one after another. Binary mode keeps line ends and marks
    // as given.
    std::ofstream(in, std::ios::binary) << c.content;
    EXPECT_EQ(officeImportFilter(c.kind, in), c.filter) << c.label;
  }
}

std::string pdfText(const fs::path& pdf) {
  base::ProcessOptions o;
  // "-" makes pdftotext write to standard output, so no text file is left beside the PDF.
  o.argv = {"pdftotext", pdf.string(), "-"};
  return base::runProcess(o).out;
}

// The same exports through LibreOffice itself, side by side: each gives a PDF holding the table's
// words; random bytes under the name still fail.
TEST(LibreOfficeConverter, SchoolExportsUnderOfficeNamesConvert) {
  LibreOfficeConverter office;
  if (!office.available("excel")) GTEST_SKIP() << "LibreOffice is not installed";
  kestrowan::testing::ScratchDir dir("officeconv_exports");
  std::string html_euckr = euckr(kHtmlTable);
  // The first "utf-8" is the one in the meta tag. It must be there: with no match, replace would
  // throw std::out_of_range.
  html_euckr.replace(html_euckr.find("utf-8"), 5, "euc-kr");
  struct Case {
    std::string kind, name, content;
    bool converts;
  };
  // random.xls is one byte value repeated, with no line break or separator, so it cannot pass for
  // delimited text and must be refused. The undeclared tables name no character set, so the
  // converter has to find it from the bytes.
  const std::vector<Case> cases = {
      {"excel", "html-utf8.xls", kHtmlTable, true},   {"excel", "html-euckr.xls", html_euckr, true},
      {"excel", "csv-utf8.xls", kCsv, true},          {"excel", "csv-euckr.xls", euckr(kCsv), true},
      {"word", "rtf.doc", kRtf, true},                {"excel", "random.xls", std::string(4096, '\x9c'), false},
      {"excel", "html-euckr-undeclared.xls", undeclaredEuckrTable(), true},
      {"excel", "html-styled.xls", styledTable(), true},
      {"word", "html-euckr-undeclared.doc", undeclaredEuckrTable(), true},
  };
  // Sized before the threads start, so each writes to its own element and none moves.
  std::vector<OfficeRun> runs(cases.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i) {
    const fs::path in = dir.path() / cases[i].name;
    std::ofstream(in, std::ios::binary) << cases[i].content;
    threads.emplace_back([&, i, in] { runs[i] = office.convert(cases[i].kind, in, in.string() + ".pdf"); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path pdf = dir.path() / (c.name + ".pdf");
    if (!c.converts) {
      EXPECT_NE(runs[i].error, "") << c.name;
      // Unlike the error, which is for the log, the reason is compared in full, as it is what the
      // teacher reads.
      EXPECT_EQ(runs[i].reason, kOfficeReasonUnreadable) << c.name;
      EXPECT_FALSE(fs::exists(pdf)) << c.name;
      continue;
    }
    EXPECT_EQ(runs[i].error, "") << c.name << ": " << runs[i].output;
    const std::string text = pdfText(pdf);
    // Looking for Korean words checks the character set as well: text read in the wrong one would
    // still give a well-formed PDF, but with other letters in it.
    EXPECT_THAT(text, HasSubstr("학년")) << c.name;
    EXPECT_THAT(text, HasSubstr("김민수")) << c.name;
  }
}

// Stand-ins for LibreOffice that fail each way it does: the teacher gets a short reason, never
// its trace or our work folders, and a run stopped for memory is not started again.
TEST(LibreOfficeConverter, FailuresGiveAShortReasonAndAMemoryStopIsNotRetried) {
  kestrowan::testing::ScratchDir dir("officeconv_reasons");
  const fs::path in = dir.path() / "성적.xlsx", log = dir.path() / "runs.log";
  std::ofstream(in) << "PK";
  struct Case {
    const char* label;
    std::string body;
    std::string reason;
    int starts;
  };
  // The last two cases end with the same status, 134. Only the bad_alloc line tells them apart:
  // with it the converter stops after one start, without it the abort is tried once more. In the
  // hang, exec replaces the shell, so the process started is the sleeper itself.
  const Case cases[] = {
      {"a trace and a path", "echo \"convert $PWD/officeconv_x/x.xlsx -> /tmp/x.pdf\"\n"
                             "echo 'Unspecified Application Error\n  at frame 1 (libmergedlo.so+0x2ab)' >&2\nexit 1\n",
       kOfficeReasonUnreadable, 1},
      {"a hang", "exec sleep 30\n", kOfficeReasonTimedOut, 1},
      {"a memory stop", "echo \"terminate called after throwing an instance of 'std::bad_alloc'\" >&2\n"
                        "sh -c 'kill -ABRT $$'\nexit $?\n",
       kOfficeReasonOutOfMemory, 1},
      {"an abort at start", "sh -c 'kill -ABRT $$'\nexit $?\n", kOfficeReasonUnreadable, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Lets the count start at zero for each case. On the first pass there is no log yet, and
    // remove then just returns false.
    fs::remove(log);
    const fs::path fake = dir.path() / "soffice";
    std::ofstream(fake) << "#!/bin/sh\necho run >> '" << log.string() << "'\n" << c.body;
    fs::permissions(fake, fs::perms::owner_all);
    // 700 ms ends the 30-second sleep quickly, but it holds for the other cases too, whose scripts
    // must finish within it.
    LibreOfficeConverter office(fake.string(), std::chrono::milliseconds(700), kOfficeConvertMemoryLimit, dir.path());
    const OfficeRun run = office.convert("excel", in, dir.path() / "out.pdf");
    EXPECT_NE(run.error, "");
    // Full equality also proves that no frame of the trace and no path has slipped into the
    // reason.
    EXPECT_EQ(run.reason, c.reason);
    const std::string runs = kestrowan::testing::readWholeFile(log);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.starts);
  }
}

// A converter that allocates up to its limit and then crashes, saying nothing (exit 139 from its
// launcher, as a real one killed under its data limit ends): its peak tells the reason, and the
// same document is not converted again.
TEST(LibreOfficeConverter, ACrashAtTheMemoryLimitIsAMemoryStopAndNotRetried) {
  kestrowan::testing::ScratchDir dir("officeconv_crash");
  const fs::path fake = dir.path() / "soffice", in = dir.path() / "a.docx", log = dir.path() / "runs.log";
  // Python takes 1 MiB at a time until the limit refuses more, then frees it all and kills itself
  // with SIGSEGV. At its end it holds little memory and has printed nothing, so neither its final
  // size nor its output hints at the cause. The script passes on 128 + 11 = 139.
  std::ofstream(fake) << "#!/bin/sh\necho run >> '" << log.string() << "'\n"
                         "python3 -c '\nimport os, signal\nheld = []\ntry:\n"
                         "  while True: held.append(bytearray(1 << 20))\n"
                         "except MemoryError:\n  held = None\n  os.kill(os.getpid(), signal.SIGSEGV)\n'\n"
                         "exit $?\n";
  fs::permissions(fake, fs::perms::owner_all);
  std::ofstream(in) << "PK";
  // 96 MiB keeps the climb to the limit short while leaving Python room to start.
  LibreOfficeConverter office(fake.string(), std::chrono::seconds(60), size_t{96} << 20, dir.path());
  const OfficeRun run = office.convert("word", in, dir.path() / "out.pdf");
  EXPECT_EQ(run.error, "exit status 139");
  EXPECT_EQ(run.reason, kOfficeReasonOutOfMemory);
  const std::string runs = kestrowan::testing::readWholeFile(log);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1);
}

TEST(LibreOfficeConverter, AMissingProgramIsAFailureWithItsOwnMessage) {
  kestrowan::testing::ScratchDir dir("officeconv");
  std::ofstream(dir.path() / "broken.xlsx") << "PK";
  // The name has no slash, so it is looked up on PATH and not found.
  LibreOfficeConverter missing("kestrowan-no-such-office");
  EXPECT_FALSE(missing.available("word"));
  // The .xlsx does not fit the kind "word", yet the missing program is what gets reported.
  OfficeRun run = missing.convert("word", dir.path() / "broken.xlsx", dir.path() / "x.pdf");
  EXPECT_THAT(run.error, HasSubstr("executable file not found"));
  EXPECT_EQ(run.output, "LibreOffice를 찾을 수 없습니다.");
}

TEST(WindowsOfficeScripts, MacrosAreForceDisabledAndPathsArriveOnlyAsParameters) {
  struct Case {
    std::string kind, prog_id, open, write;
  };
  // The expected calls contain $inPath and $outPath literally: the script must use its parameters
  // there, not a path pasted into its text.
  for (const Case& c : {Case{"word", "Word.Application", "Documents.Open($inPath)", "ExportAsFixedFormat($outPath, 17)"},
                        Case{"excel", "Excel.Application", "Workbooks.Open($inPath)", "ExportAsFixedFormat(0, $outPath)"},
                        Case{"powerpoint", "PowerPoint.Application", "Presentations.Open($inPath, $true, $false, $false)",
                             "SaveAs($outPath, 32)"}}) {
    const std::string& s = windowsOfficeScript(c.kind);
    EXPECT_THAT(s, ::testing::StartsWith("param([string]$inPath, [string]$outPath)")) << c.kind;
    // The elements are all spelled as std::string because a braced list in a range-for must have a
    // single type. Besides the calls, the list requires a failing exit code and that the
    // application is quit and released, so no hidden Office process stays behind.
    for (const std::string& part : {"New-Object -ComObject " + c.prog_id, c.open, c.write, std::string("exit 1"),
                                    std::string("ReleaseComObject($app)"), std::string("$app.Quit()")}) {
      EXPECT_THAT(s, HasSubstr(part)) << c.kind;
    }
    // Macros are off before the document is opened.
    EXPECT_LT(s.find("AutomationSecurity = 3"), s.find(c.open)) << c.kind;
  }
  EXPECT_EQ(windowsOfficeScript("notes"), "");

  const std::string& strict = windowsStrictExcelScript();
  // find returns npos, the largest value, for absent text, so a script lacking Unblock-File or the
  // macro setting fails one of these two comparisons. Together they fix the order: unblock the
  // file, switch macros off, open it.
  EXPECT_LT(strict.find("Unblock-File"), strict.find("AutomationSecurity = 3"));
  EXPECT_LT(strict.find("AutomationSecurity = 3"), strict.find("Workbooks.Open($inPath, 0, $true)"));
  for (const char* part : {"Workbook 객체를 생성할 수 없습니다 (파일 손상 혹은 제한된 보기 상태)", "\"SUCCESS\"",
                           "\"Excel COM Error: \"", "ExportAsFixedFormat(0, $outPath, 0, $true, $false)"}) {
    EXPECT_THAT(strict, HasSubstr(part));
  }

  // The quote, semicolon and space would break out of a command put together as text. Here the
  // path must come through as one unchanged element of the argument list.
  const fs::path script = "C:\\t\\officeconv_1\\convert.ps1", in = "C:\\t\\a'; rm -r x.docx", out = "C:\\t\\a.pdf";
  EXPECT_EQ(windowsOfficeArgv(script, in, out),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                                      script.string(), "-inPath", in.string(), "-outPath", out.string()}));
  // The probe only creates the application object and discards it, so it takes no script file and
  // no paths.
  EXPECT_EQ(windowsOfficeProbeArgv("excel"),
            (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                      "New-Object -ComObject Excel.Application | Out-Null"}));
  EXPECT_EQ(windowsOfficeProbeArgv("powerpoint").back(), "New-Object -ComObject PowerPoint.Application | Out-Null");
  for (const std::string* s : {&windowsOfficeScript("word"), &strict}) EXPECT_THAT(*s, Not(HasSubstr("C:\\")));
}

}  // namespace
}  // namespace kestrowan::platform
