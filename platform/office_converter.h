#pragma once
// Office documents (word processing, spreadsheets, presentations) to PDF. Here LibreOffice
// headless does the work, each conversion with a profile folder of its own so that
// conversions run side by side, macros switched off, and a time limit.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrowan::platform {

// "word", "excel" or "powerpoint".
using OfficeKind = std::string;

struct OfficeRun {
  std::string error;   // empty when the converter ended well ("exit status 1", "signal: killed", ...)
  std::string output;  // its standard output and error together, for the log
  std::string reason;  // with an error: a short Korean reason for the teacher, when the converter gives one
};

inline constexpr char kOfficeReasonTimedOut[] = "시간 초과";
inline constexpr char kOfficeReasonOutOfMemory[] = "메모리 부족으로 중단";
inline constexpr char kOfficeReasonUnreadable[] = "파일을 열 수 없음";

class OfficeConverter {
 public:
  virtual ~OfficeConverter() = default;
  // Whether the application for `kind` can be driven at all.
  virtual bool available(const OfficeKind& kind) = 0;
  // Writes the PDF of `input` to `output`.
  virtual OfficeRun convert(const OfficeKind& kind, const std::filesystem::path& input,
                            const std::filesystem::path& output) = 0;
};

// Long enough for a large workbook on a slow school PC, short enough that a hung converter
// does not hold the page for good.
inline constexpr std::chrono::seconds kOfficeConvertTimeLimit{120};
// Far above what a real document takes; a hostile one is stopped well before it takes the PC.
inline constexpr size_t kOfficeConvertMemoryLimit = size_t{2} << 30;

// LibreOffice's import filter for the kind and the input's extension: a file of another type
// (random bytes, a text file renamed) is then refused instead of converted by its content.
// "" when the extension is none of the kind's. A .xls or .doc that is no compound file goes by
// its content, as school systems save HTML, RTF and delimited text under those names: HTML and
// RTF get no filter (LibreOffice detects them), delimited text the CSV filter with its separator
// and character set.
std::string officeImportFilter(const OfficeKind& kind, const std::filesystem::path& input);

class LibreOfficeConverter : public OfficeConverter {
 public:
  // `program` is looked up on PATH when it has no slash.
  explicit LibreOfficeConverter(std::string program = "soffice",
                                std::chrono::milliseconds time_limit = kOfficeConvertTimeLimit,
                                size_t memory_limit = kOfficeConvertMemoryLimit,
                                std::filesystem::path work_dir = std::filesystem::temp_directory_path())
      : program_(std::move(program)), time_limit_(time_limit), memory_limit_(memory_limit),
        work_dir_(std::move(work_dir)) {}

  bool available(const OfficeKind& kind) override;
  OfficeRun convert(const OfficeKind& kind, const std::filesystem::path& input,
                    const std::filesystem::path& output) override;

 private:
  OfficeRun runOnce(const OfficeKind& kind, const std::filesystem::path& input, const std::filesystem::path& output,
                    bool& crashed);

  const std::string program_;
  const std::chrono::milliseconds time_limit_;
  const size_t memory_limit_;
  const std::filesystem::path work_dir_;  // where each run's profile and output folder go
};

// The Windows forms: PowerShell scripts driving Office's automation objects, with macros
// force-disabled before any outside file is opened. Paths reach them only as -inPath/-outPath.
const std::string& windowsOfficeScript(const OfficeKind& kind);  // "" for an unknown kind
const std::string& windowsStrictExcelScript();
std::vector<std::string> windowsOfficeArgv(const std::filesystem::path& script, const std::filesystem::path& input,
                                           const std::filesystem::path& output);
std::vector<std::string> windowsOfficeProbeArgv(const OfficeKind& kind);

}  // namespace kestrowan::platform
