/*
 * Converts an office document to PDF by running LibreOffice in a scratch folder, and holds the
 * PowerShell scripts and argument vectors for doing it with Office on Windows. A run writes a
 * profile with macros disabled, recodes undeclared HTML where needed, picks an import filter from
 * the extension and the first bytes, and starts the program under time, memory and CPU limits. How
 * the child ended becomes an error and a reason, and the PDF is moved to the requested place. A
 * run that looks like a crash is repeated once.
 */
#include "platform/office_converter.h"

#include <iconv.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "base/child_end.h"
#include "base/process_runner.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

// Macros of an outside document never run, whatever the document asks for.
constexpr const char* kNoMacrosProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)";

// file:// address of a local folder, every byte outside the unreserved set escaped.
std::string fileUri(const fs::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  // The unsigned type keeps bytes above 127 positive for isalnum and the shift. A space, 0x20,
  // becomes "%20"; each byte of a multibyte character is escaped on its own.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// A fresh folder removed with everything in it when it goes.
class ScratchFolder {
 public:
  static std::optional<ScratchFolder> create(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp fills in the six X in place and creates the folder for this user alone, so the
    // pattern must be a writable string that ends in them.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return ScratchFolder(pattern);
  }
  // The source is cleared because a moved-from path has no promised value: if it kept the name,
  // its destructor would delete the folder the new object now owns.
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

// The answer is the same whatever the kind: it depends on the program being on the PATH.
bool LibreOfficeConverter::available(const OfficeKind&) { return base::onPath(program_); }

namespace {

constexpr size_t kSniffBytes = 64 * 1024;

// `whole` needs fewer bytes than the limit, so a file of exactly 65536 bytes counts as cut. A file
// that cannot be opened gives an empty head with `whole` true, so callers test for an empty head
// first.
std::string fileHead(const fs::path& path, bool& whole) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  whole = head.size() < kSniffBytes;
  return head;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A head shorter than eight bytes gives a shorter view, which cannot equal the signature.
bool isCompoundFile(std::string_view head) { return head.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"; }

std::string_view withoutUtf8Bom(std::string_view head) {
  return head.substr(0, 3) == "\xEF\xBB\xBF" ? head.substr(3) : head;
}

bool isRtf(std::string_view head) {
  const std::string_view text = withoutUtf8Bom(head);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text.substr(first, 5) == "{\\rtf";
}

// Markup that opens with a tag; the marks are looked for in the whole head, since exports put
// a meta line and long style blocks before the first of them. An XML declaration followed by
// HTML counts by the HTML's own marks.
bool isMarkup(std::string_view head) {
  // RTF counts here too, so that officeImportFilter names no filter for it; htmlReadableCopy,
  // which wants HTML alone, rules RTF out first.
  if (isRtf(head)) return true;
  const std::string_view text = withoutUtf8Bom(head);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '<') return false;
  const std::string start = lowered(text.substr(first));
  for (const char* mark : {"<html", "<!doctype html", "<head", "<meta", "<style", "<table", "<body",
                           "urn:schemas-microsoft-com:office:spreadsheet"}) {
    if (start.find(mark) != std::string::npos) return true;
  }
  return false;
}

// Checks the shape: a lead byte followed by the right number of continuation bytes. With
// `may_end_cut`, a last character that runs past the end is accepted, as happens when a head of 64
// KiB stops in the middle of one.
bool isValidUtf8(std::string_view text, bool may_end_cut) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length: 0xEC >> 4 is 14, so three bytes. 0x80 to 0xBF
    // fit no case and give 0, since a character cannot start with a continuation byte.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0) return false;
    if (i + length > text.size()) return may_end_cut;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

// The CSV filter's options for delimited text: separator, quote, character set (76 UTF-8,
// 62 Windows-949, which reads EUC-KR too), first line 1. "" when the text is not delimited.
std::string csvFilterFor(std::string_view head, bool whole) {
  const bool bom = head.substr(0, 3) == "\xEF\xBB\xBF";
  const std::string_view text = withoutUtf8Bom(head);
  // A control byte, such as the zero bytes of ASCII text stored as UTF-16, rules out delimited
  // text.
  for (const unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return "";
  }
  std::vector<std::string_view> lines;
  // Twenty lines are enough to judge by. Empty ones are left out, as a single one would bring
  // every separator's least count to 0.
  for (size_t from = 0; from < text.size() && lines.size() < 20;) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
      if (!whole) break;  // a line cut by the read tells nothing
      end = text.size();
    }
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  // A single line cannot show that a separator repeats from line to line.
  if (lines.size() < 2) return "";
  char chosen = 0;
  size_t chosen_count = 0;
  // A separator is scored by its least count over the lines, so it must occur in each of them. For
  // "a,b;c" and "d,e;f" the tab scores 0 and is passed over, ";" scores 1 and is chosen, then ","
  // also scores 1 and replaces it: a tie goes to the later one in this order.
  for (const char separator : {'\t', ';', ','}) {
    size_t least = std::string_view::npos;
    for (const auto line : lines) least = std::min<size_t>(least, std::count(line.begin(), line.end(), separator));
    if (least > 0 && least >= chosen_count) {
      chosen = separator;
      chosen_count = least;
    }
  }
  if (chosen == 0) return "";
  // A byte order mark settles the matter; without one the text must be valid UTF-8, where a cut
  // head may end inside a character.
  const int charset = bom || isValidUtf8(text, !whole) ? 76 : 62;
  // Separator and quote are given as character codes: commas in UTF-8 text give "44,34,76,1" after
  // the colon.
  return "Text - txt - csv (StarCalc):" + std::to_string(static_cast<int>(chosen)) + ",34," + std::to_string(charset) + ",1";
}

// CP949 (a superset of EUC-KR) to UTF-8; a byte that is no character of it becomes "?".
std::string fromCp949(std::string_view bytes) {
  std::string out;
  iconv_t cd = ::iconv_open("UTF-8", "CP949");
  // Where the system lacks this conversion, the bytes come back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  std::string buffer(64 * 1024, '\0');
  // A round stops when the input ends, the buffer is full or a byte cannot be converted. E2BIG
  // just means a full buffer, and the next round goes on from there; another error uses up one
  // input byte, so the loop moves forward in either case.
  while (in_left > 0) {
    char* dst = buffer.data();
    size_t out_left = buffer.size();
    const size_t done = ::iconv(cd, &in, &in_left, &dst, &out_left);
    // What was converted before the stop is appended first, so a "?" lands where the bad byte
    // stood.
    out.append(buffer.data(), buffer.size() - out_left);
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++in;
      --in_left;
    }
  }
  ::iconv_close(cd);
  return out;
}

// 256 MiB. The file and its UTF-8 form are both held in memory, so a larger document is left as it
// is.
constexpr std::uintmax_t kMaxRecodedBytes = 256u << 20;

// HTML under an Office name that declares no character set and is not UTF-8 was written in the
// code page of a Korean PC, which is how Office there reads it; LibreOffice would read it as
// Latin-1. A copy in UTF-8 that says so, under the same name in `folder`; nothing when the
// document needs none or cannot be copied.
std::optional<fs::path> htmlReadableCopy(const fs::path& input, const fs::path& folder) {
  const std::string ext = lowered(input.extension().string());
  if (ext != ".xls" && ext != ".doc") return std::nullopt;
  bool whole = false;
  const std::string head = fileHead(input, whole);
  // The head is judged first, so the whole file is read only for HTML that may need a copy.
  if (head.empty() || isCompoundFile(head) || isRtf(head) || !isMarkup(head)) return std::nullopt;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  const std::string start = lowered(head);
  // "encoding=" covers an XML declaration. Either word anywhere in the head counts as a
  // declaration, and the document is left alone.
  if (start.find("charset") != std::string::npos || start.find("encoding=") != std::string::npos) return std::nullopt;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(input, ec);
  if (ec || size > kMaxRecodedBytes) return std::nullopt;
  std::ifstream in(input, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  // A file that became shorter after its size was asked fails this read, so half a document is not
  // recoded.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  // The whole file is checked, since the first Korean text may come after the head. Pure ASCII is
  // valid UTF-8 and needs no copy.
  if (isValidUtf8(bytes, false)) return std::nullopt;
  // The name is kept because LibreOffice names the PDF after its input, and runOnce looks for the
  // original's name.
  const fs::path copy = folder / input.filename();
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  // Both marks stand ahead of the document's own first tag, so the character set is declared
  // before any of its text.
  out << "\xEF\xBB\xBF<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" << fromCp949(bytes);
  // Flushing here lets a full disk show as a failure instead of a cut copy being converted.
  if (!out.flush()) return std::nullopt;
  return copy;
}

}  // namespace

// An empty result means that no --infilter is passed and LibreOffice detects the format itself.
// That is also the answer when kind and extension do not belong together, such as "word" with
// ".xls".
std::string officeImportFilter(const OfficeKind& kind, const fs::path& input) {
  std::string ext = input.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Filter {
    const char *kind, *ext, *name;
  };
  static constexpr Filter kFilters[] = {
      {"word", ".docx", "MS Word 2007 XML"},
      {"word", ".doc", "MS Word 97"},
      {"excel", ".xlsx", "Calc MS Excel 2007 XML"},
      {"excel", ".xls", "MS Excel 97"},
      {"powerpoint", ".pptx", "Impress MS PowerPoint 2007 XML"},
      {"powerpoint", ".ppt", "MS PowerPoint 97"},
  };
  for (const Filter& f : kFilters) {
    if (kind != f.kind || ext != f.ext) continue;
    // These two extensions are often given to files of another format, so the content decides:
    // HTML or RTF gives "", delimited text under .xls gives the CSV filter. An empty, unreadable
    // or unrecognised file keeps the filter of its extension.
    if (ext == ".xls" || ext == ".doc") {
      bool whole = false;
      const std::string head = fileHead(input, whole);
      if (!head.empty() && !isCompoundFile(head)) {
        if (isMarkup(head)) return "";
        if (ext == ".xls") {
          if (std::string csv = csvFilterFor(head, whole); !csv.empty()) return csv;
        }
      }
    }
    return f.name;
  }
  return "";
}

namespace {

// LibreOffice's start-up chatter that says nothing about the document.
bool isStartupNoise(const std::string& line) { return line.find("javaldx") != std::string::npos; }

std::string withoutStartupNoise(const std::string& output) {
  std::string kept;
  size_t from = 0;
  while (from < output.size()) {
    size_t end = output.find('\n', from);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(from, end - from);
    // On a last line without a newline, end + 1 lies past the text, hence the min; such a line is
    // kept without adding one.
    if (!isStartupNoise(line)) kept += output.substr(from, std::min(end + 1, output.size()) - from);
    from = end + 1;
  }
  return kept;
}

// What a run stopped by its memory limit leaves in its output.
bool stoppedForMemory(const std::string& output) {
  // The words are needed beside the exit status: a program that reports a failed allocation and
  // then exits by itself leaves an ordinary status.
  for (const char* mark : {"bad_alloc", "MemoryError", "Cannot allocate memory", "out of memory", "Out of memory"}) {
    if (output.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

OfficeRun LibreOfficeConverter::convert(const OfficeKind& kind, const fs::path& input, const fs::path& output) {
  // Answered before a scratch folder is made, with a text and a reason of its own for a missing
  // program.
  if (!base::onPath(program_)) {
    OfficeRun run;
    run.error = "exec: \"" + program_ + "\": executable file not found in $PATH";
    run.output = "LibreOffice를 찾을 수 없습니다.";
    run.reason = "LibreOffice를 찾을 수 없습니다";
    return run;
  }
  // Under load LibreOffice now and then aborts while starting; a second start with a profile of
  // its own usually goes through. A run that timed out is not repeated.
  bool crashed = false;
  OfficeRun run = runOnce(kind, input, output, crashed);
  // runOnce resets the flag and makes a new folder, so nothing of the first run is reused, and its
  // result is replaced whole. A second crash is final.
  if (crashed) run = runOnce(kind, input, output, crashed);
  // Covers the failures that set no reason themselves, among them a crash and a refused document;
  // a timeout and a memory stop keep their own.
  if (!run.error.empty() && run.reason.empty()) run.reason = kOfficeReasonUnreadable;
  return run;
}

OfficeRun LibreOfficeConverter::runOnce(const OfficeKind& kind, const fs::path& input, const fs::path& output,
                                        bool& crashed) {
  OfficeRun run;
  crashed = false;
  // Holds the profile, the PDF and a recoded copy; its destructor removes them on every return
  // below, so the PDF must be moved out first.
  std::optional<ScratchFolder> scratch = ScratchFolder::create(work_dir_, "officeprofile_");
  if (!scratch) {
    run.error = "cannot create the converter's profile folder";
    return run;
  }
  // The PDF is made inside the scratch folder, so a failed run leaves nothing at `output`.
  const fs::path profile = scratch->path() / "profile", out_dir = scratch->path() / "out";
  std::error_code ec;
  fs::create_directories(profile / "user", ec);
  fs::create_directories(out_dir, ec);
  // Must be on disk before the program starts, as LibreOffice reads its profile then. The unnamed
  // stream closes at the end of this statement, which completes the file.
  std::ofstream(profile / "user" / "registrymodifications.xcu") << kNoMacrosProfile;

  const std::optional<fs::path> recoded = htmlReadableCopy(input, scratch->path());
  const fs::path& source = recoded ? *recoded : input;

  base::ProcessOptions options;
  // With a profile of its own, the run does not hand its work to another LibreOffice this user
  // already has open, nor wait for that one's lock.
  options.argv = {program_, "-env:UserInstallation=" + fileUri(profile), "--headless", "--invisible", "--nologo",
                  "--norestore", "--nodefault", "--nolockcheck"};
  // The filter is chosen from the file really passed on: a recoded copy opens with a meta tag, so
  // it counts as markup and gets no filter.
  if (const std::string filter = officeImportFilter(kind, source); !filter.empty())
    options.argv.push_back("--infilter=" + filter);
  options.argv.insert(options.argv.end(), {"--convert-to", "pdf", "--outdir", out_dir.string(), source.string()});
  options.combine_output = true;
  options.timeout = time_limit_;
  options.memory_limit_bytes = memory_limit_;
  // duration_cast cuts toward zero, so a fraction of a second is dropped.
  options.cpu_limit = std::chrono::duration_cast<std::chrono::seconds>(time_limit_);
  // LibreOffice's own temporary copies go with the run's folder, not to the shared one.
  options.extra_env = {{"TMPDIR", scratch->path().string()}};
  const base::ProcessResult result = base::runProcess(options);
  run.output = withoutStartupNoise(result.out);
  // The order matters: a child that did not start has no exit status to read, and one stopped at
  // the time limit must be recognised before its ending can be taken for a crash and repeated.
  if (!result.started()) {
    run.error = result.error;
  } else if (result.timed_out) {
    run.error = "signal: killed";
    run.reason = kOfficeReasonTimedOut;
  } else if (result.exit_code != 0 || result.term_signal != 0) {
    // A status of 139 is 128 + 11, so it counts as a crash below and is tried again; a status of 1
    // is a plain failure and is not.
    run.error = result.term_signal ? "signal " + std::to_string(result.term_signal)
                                   : "exit status " + std::to_string(result.exit_code);
    const base::ChildLimits limits{memory_limit_, options.cpu_limit, true};
    // Either sign is enough: the words in the output, or what childEnd concludes from the result
    // and these limits. `crashed` stays false on this path.
    if (stoppedForMemory(run.output) || base::childEnd(result, limits) == base::ChildEnd::kTooLarge) {
      // The same document would meet the same limit again.
      run.reason = kOfficeReasonOutOfMemory;
    } else {
      // The launcher is a shell script: a signal in the office process shows as 128 + its number.
      crashed = result.exit_code < 0 || result.exit_code > 128;
    }
  } else if (run.output.find("source file could not be loaded") != std::string::npos) {
    // LibreOffice ends well also when it refused the document.
    run.error = "source file could not be loaded";
  }
  // A PDF left by a failed run is not handed over; it goes with the scratch folder.
  if (!run.error.empty()) return run;
  // LibreOffice names its PDF after the input; without one the caller finds no PDF.
  const fs::path made = out_dir / input.filename().replace_extension(".pdf");
  // For report.xls this is out/report.pdf. A missing one returns with the error still empty, so an
  // empty error alone does not prove that there is a PDF.
  if (!fs::is_regular_file(made, ec)) return run;
  // A rename cannot cross file systems; when it fails, a copy replaces whatever stands at
  // `output`, and the original goes with the scratch folder.
  fs::rename(made, output, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(made, output, fs::copy_options::overwrite_existing, ec);
    if (ec) run.error = ec.message();
  }
  return run;
}

namespace {

// The frame of the three scripts: the application object first (a missing Office fails the
// script there), then the document inside the error handler.
std::string officeScript(const std::string& prog_id, const std::string& setup, const std::string& body,
                         const std::string& close) {
  // The parts are joined as plain text, so each must bring its own line ends and use $app, $inPath
  // and $outPath by these names. 'Stop' turns any error inside try into a jump to catch, which
  // writes the message to standard error and exits with 1; finally quits and releases the
  // application on both paths.
  std::string s = R"PS(param([string]$inPath, [string]$outPath)
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$app = New-Object -ComObject )PS" + prog_id + R"PS(
try {
  # msoAutomationSecurityForceDisable: macros of an outside file never run.
  $app.AutomationSecurity = 3
)PS" + setup + body + R"PS(} catch {
  [Console]::Error.WriteLine($_.Exception.Message)
  exit 1
} finally {
  if ($app) {
)PS" + close + R"PS(    [System.Runtime.InteropServices.Marshal]::ReleaseComObject($app) | Out-Null
  }
}
)PS";
  return s;
}

}  // namespace

// The scripts are built on the first call and live as long as the program, so the reference stays
// valid. An unknown kind gives an empty script.
const std::string& windowsOfficeScript(const OfficeKind& kind) {
  static const std::string word = officeScript("Word.Application", "  $app.Visible = $false\n",
                                               "  $doc = $app.Documents.Open($inPath)\n"
                                               "  $doc.ExportAsFixedFormat($outPath, 17)\n"
                                               "  $doc.Close([ref]$false)\n",
                                               "    $app.Quit()\n");
  static const std::string excel = officeScript("Excel.Application",
                                                "  $app.Visible = $false\n  $app.DisplayAlerts = $false\n",
                                                "  $doc = $app.Workbooks.Open($inPath)\n"
                                                "  $doc.ExportAsFixedFormat(0, $outPath)\n"
                                                "  $doc.Close($false)\n",
                                                "    $app.Quit()\n");
  // PowerPoint refuses to have its application hidden through Visible, so there is no setup; the
  // last argument of Open keeps the presentation from getting a window.
  static const std::string powerpoint = officeScript("PowerPoint.Application", "",
                                                     "  $doc = $app.Presentations.Open($inPath, $true, $false, $false)\n"
                                                     "  $doc.SaveAs($outPath, 32)\n"
                                                     "  $doc.Close()\n",
                                                     "    $app.Quit()\n");
  static const std::string none;
  if (kind == "word") return word;
  if (kind == "excel") return excel;
  if (kind == "powerpoint") return powerpoint;
  return none;
}

const std::string& windowsStrictExcelScript() {
  // Differs from the Excel script above: it removes the download mark, opens the workbook
  // read-only without updating links, and treats a null workbook as an error. Success and failure
  // both go to standard output, so they are told apart by "SUCCESS" or by the exit status. $excel
  // starts as null so that finally can tell whether there is an application to quit.
  static const std::string script = R"PS(param([string]$inPath, [string]$outPath)
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$ErrorActionPreference = 'Stop'
try { Unblock-File -Path $inPath -ErrorAction SilentlyContinue } catch {}
$excel = $null
try {
  $excel = New-Object -ComObject Excel.Application
  # msoAutomationSecurityForceDisable: the mark removed above must not let macros run.
  $excel.AutomationSecurity = 3
  $excel.Visible = $false
  $excel.DisplayAlerts = $false
  $wb = $excel.Workbooks.Open($inPath, 0, $true)
  if ($null -eq $wb) { throw "Workbook 객체를 생성할 수 없습니다 (파일 손상 혹은 제한된 보기 상태)" }
  $wb.ExportAsFixedFormat(0, $outPath, 0, $true, $false)
  $wb.Close($false)
  Write-Output "SUCCESS"
} catch {
  Write-Output ("Excel COM Error: " + $_.Exception.Message)
  exit 1
} finally {
  if ($excel) {
    $excel.Quit()
    [System.Runtime.InteropServices.Marshal]::ReleaseComObject($excel) | Out-Null
  }
}
)PS";
  return script;
}

std::vector<std::string> windowsOfficeArgv(const fs::path& script, const fs::path& input, const fs::path& output) {
  // The paths are separate arguments bound to the script's two parameters by name, so they are not
  // pasted into script text.
  return {"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
          script.string(), "-inPath", input.string(),     "-outPath",         output.string()};
}

std::vector<std::string> windowsOfficeProbeArgv(const OfficeKind& kind) {
  // Only "excel" is told apart; any other kind probes for PowerPoint.
  const std::string prog_id = kind == "excel" ? "Excel.Application" : "PowerPoint.Application";
  return {"powershell", "-NoProfile", "-Command", "New-Object -ComObject " + prog_id + " | Out-Null"};
}

}  // namespace kestrowan::platform
