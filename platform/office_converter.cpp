#include "platform/office_converter.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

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
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return ScratchFolder(pattern);
  }
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

bool LibreOfficeConverter::available(const OfficeKind&) { return base::onPath(program_); }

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
  for (const Filter& f : kFilters)
    if (kind == f.kind && ext == f.ext) return f.name;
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
    if (!isStartupNoise(line)) kept += output.substr(from, std::min(end + 1, output.size()) - from);
    from = end + 1;
  }
  return kept;
}

}  // namespace

OfficeRun LibreOfficeConverter::convert(const OfficeKind& kind, const fs::path& input, const fs::path& output) {
  if (!base::onPath(program_)) {
    OfficeRun run;
    run.error = "exec: \"" + program_ + "\": executable file not found in $PATH";
    run.output = "LibreOffice를 찾을 수 없습니다.";
    return run;
  }
  // Under load LibreOffice now and then aborts while starting; a second start with a profile of
  // its own usually goes through. A run that timed out is not repeated.
  bool crashed = false;
  OfficeRun run = runOnce(kind, input, output, crashed);
  if (crashed) run = runOnce(kind, input, output, crashed);
  return run;
}

OfficeRun LibreOfficeConverter::runOnce(const OfficeKind& kind, const fs::path& input, const fs::path& output,
                                        bool& crashed) {
  OfficeRun run;
  crashed = false;
  std::optional<ScratchFolder> scratch = ScratchFolder::create(work_dir_, "officeprofile_");
  if (!scratch) {
    run.error = "cannot create the converter's profile folder";
    return run;
  }
  const fs::path profile = scratch->path() / "profile", out_dir = scratch->path() / "out";
  std::error_code ec;
  fs::create_directories(profile / "user", ec);
  fs::create_directories(out_dir, ec);
  std::ofstream(profile / "user" / "registrymodifications.xcu") << kNoMacrosProfile;

  base::ProcessOptions options;
  options.argv = {program_, "-env:UserInstallation=" + fileUri(profile), "--headless", "--invisible", "--nologo",
                  "--norestore", "--nodefault", "--nolockcheck"};
  if (const std::string filter = officeImportFilter(kind, input); !filter.empty())
    options.argv.push_back("--infilter=" + filter);
  options.argv.insert(options.argv.end(), {"--convert-to", "pdf", "--outdir", out_dir.string(), input.string()});
  options.combine_output = true;
  options.timeout = time_limit_;
  options.memory_limit_bytes = memory_limit_;
  // LibreOffice's own temporary copies go with the run's folder, not to the shared one.
  options.extra_env = {{"TMPDIR", scratch->path().string()}};
  const base::ProcessResult result = base::runProcess(options);
  run.output = withoutStartupNoise(result.out);
  if (!result.started()) {
    run.error = result.error;
  } else if (result.timed_out) {
    run.error = "signal: killed";
  } else if (result.exit_code != 0) {
    run.error = "exit status " + std::to_string(result.exit_code);
    // The launcher is a shell script: a signal in the office process shows as 128 + its number.
    crashed = result.exit_code < 0 || result.exit_code > 128;
  } else if (run.output.find("source file could not be loaded") != std::string::npos) {
    // LibreOffice ends well also when it refused the document.
    run.error = "source file could not be loaded";
  }
  if (!run.error.empty()) return run;
  // LibreOffice names its PDF after the input; without one the caller finds no PDF.
  const fs::path made = out_dir / input.filename().replace_extension(".pdf");
  if (!fs::is_regular_file(made, ec)) return run;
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
  return {"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
          script.string(), "-inPath", input.string(),     "-outPath",         output.string()};
}

std::vector<std::string> windowsOfficeProbeArgv(const OfficeKind& kind) {
  const std::string prog_id = kind == "excel" ? "Excel.Application" : "PowerPoint.Application";
  return {"powershell", "-NoProfile", "-Command", "New-Object -ComObject " + prog_id + " | Out-Null"};
}

}  // namespace kestrowan::platform
