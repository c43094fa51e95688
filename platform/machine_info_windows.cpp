/*
 * Asks Windows for its facts through wmic and PowerShell. A probe builds its command line,
 * output() runs it with the options of probeOptions(), and a parser reads the text; a failed
 * command gives the neutral value without any parsing. For printers and monitors the scripts do
 * the filtering and labelling themselves, so parseScriptLines() only cleans up lines. That leaves
 * those rules in two places: here in PowerShell, and in C++ for Linux.
 */
#include "platform/machine_info_windows.h"

#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/base64.h"
#include "base/utf8_text.h"

namespace kestrowan::platform {
namespace {

// Trimming also takes off the carriage returns, however many end a line. Even an empty text gives
// one empty line, so callers must pass over blanks.
std::vector<std::string> trimmedLines(std::string_view out) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= out.size()) {
    const size_t end = out.find('\n', start);
    const std::string_view line = out.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    lines.push_back(base::trimSpace(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The key includes its "=" and must open the line. The result is a view into that line and lasts
// no longer than it.
std::optional<std::string_view> valueAfter(std::string_view line, std::string_view key) {
  if (line.substr(0, key.size()) != key) return std::nullopt;
  return line.substr(key.size());
}

// The whole text as a decimal number; 0 when it is not one.
uint64_t decimal(std::string_view text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflow sets ec, and trailing characters leave end short of the text's end; either makes
  // the result 0.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// With /value wmic prints one "Property=value" line for each property, the form the parsers look
// for.
std::vector<std::string> wmicProcessorArgv() { return {"wmic", "cpu", "get", "Name", "/value"}; }
std::vector<std::string> wmicMemoryArgv() {
  return {"wmic", "os", "get", "TotalVisibleMemorySize,FreePhysicalMemory", "/value"};
}
std::vector<std::string> wmicGraphicsArgv() {
  return {"wmic", "path", "win32_videocontroller", "get", "Name,AdapterRAM", "/value"};
}
std::vector<std::string> wmicDiskArgv() {
  // The condition is one argument of its own, with no shell quoting around it. Only drive C: is
  // asked for.
  return {"wmic", "logicaldisk", "where", "DeviceID='C:'", "get", "FreeSpace", "/value"};
}

// Follows the rules of parseLpstatPrinters(): skip virtual printers by name or driver, show the
// driver unless it is empty or equals the name, and drop repeats. -notmatch ignores case, as
// isVirtualPrinter() does. The output encoding is set first so that Korean names arrive as UTF-8.
std::string windowsPrinterScript() {
  return "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
         "$skip = 'PDF|OneNote|XPS|Fax|Send To|Microsoft|Root|Software'\n"
         "Get-CimInstance -ClassName Win32_Printer |\n"
         "  Where-Object { $_.Network -or $_.Local } |\n"
         "  Where-Object { $_.Name -notmatch $skip -and $_.DriverName -notmatch $skip } |\n"
         "  ForEach-Object {\n"
         "    if ([string]::IsNullOrEmpty($_.DriverName) -or $_.DriverName -eq $_.Name) { $_.Name } else { $_.DriverName }\n"
         "  } |\n"
         "  Select-Object -Unique\n";
}

// Words each monitor as monitorLabel() does, with the same fallback name and with halves rounded
// away from zero like lround. WMI gives the name as character codes padded with zeros, which are
// filtered out before joining. The size comes from a second class, matched by InstanceName. When
// no monitor is found this way, the names of Win32_DesktopMonitor are listed without sizes.
std::string windowsMonitorScript() {
  return "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
         "$ids = Get-CimInstance -Namespace root\\wmi -ClassName WmiMonitorID -ErrorAction SilentlyContinue\n"
         "$params = Get-CimInstance -Namespace root\\wmi -ClassName WmiMonitorBasicDisplayParams -ErrorAction "
         "SilentlyContinue\n"
         "$found = @()\n"
         "foreach ($m in $ids) {\n"
         "  $name = (($m.UserFriendlyName | Where-Object { $_ -ne 0 } | ForEach-Object { [char]$_ }) -join '').Trim()\n"
         "  if ([string]::IsNullOrEmpty($name)) { $name = '일반 모니터' }\n"
         "  $p = $params | Where-Object { $_.InstanceName -eq $m.InstanceName } | Select-Object -First 1\n"
         "  $inch = 0\n"
         "  if ($p -and $p.MaxHorizontalImageSize -gt 0) {\n"
         "    $cm = [math]::Sqrt([math]::Pow($p.MaxHorizontalImageSize, 2) + [math]::Pow($p.MaxVerticalImageSize, 2))\n"
         "    $inch = [math]::Round($cm / 2.54, [MidpointRounding]::AwayFromZero)\n"
         "  }\n"
         "  if ($inch -gt 0) { $found += \"$name ($($inch)인치)\" } else { $found += $name }\n"
         "}\n"
         "if ($found.Count -eq 0) {\n"
         "  $found = Get-CimInstance -ClassName Win32_DesktopMonitor -ErrorAction SilentlyContinue | "
         "ForEach-Object { $_.Name }\n"
         "}\n"
         "$found\n";
}

// PowerShell takes an encoded command as Base64 of UTF-16LE, which spares the script's quotes and
// line breaks from command-line quoting. The script must be valid UTF-8, or utf8to16 throws.
std::vector<std::string> encodedPowerShellArgv(std::string_view script) {
  std::u16string units;
  utf8::utf8to16(script.begin(), script.end(), std::back_inserter(units));
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    // The low byte goes first whatever the machine's own order: U+BAA8 becomes A8 BA.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return {"powershell", "-NoProfile", "-EncodedCommand", base::base64Encode(bytes)};
}

// The first "Name=" line decides, so a machine with several processors shows the first one listed.
std::string parseWmicProcessorName(std::string_view out) {
  for (const std::string& line : trimmedLines(out)) {
    if (auto value = valueAfter(line, "Name=")) return std::string(*value);
  }
  return "";
}

MemoryFacts parseWmicMemory(std::string_view out) {
  MemoryFacts facts;
  for (const std::string& line : trimmedLines(out)) {
    // The two values may come in either order, and one that is missing or malformed stays 0
    // without spoiling the other.
    if (auto v = valueAfter(line, "TotalVisibleMemorySize=")) facts.total_kib = decimal(*v);
    if (auto v = valueAfter(line, "FreePhysicalMemory=")) facts.free_kib = decimal(*v);
  }
  return facts;
}

GraphicsFacts parseWmicGraphics(std::string_view out) {
  GraphicsFacts facts;
  for (const std::string& line : trimmedLines(out)) {
    // Adapters are listed one after another; the last name stands, the largest memory counts.
    if (auto v = valueAfter(line, "Name=")) facts.name = std::string(*v);
    if (auto v = valueAfter(line, "AdapterRAM=")) {
      // Bytes become whole MiB. An adapter with an empty AdapterRAM counts as 0 and cannot lower
      // the largest so far.
      facts.memory_mib = std::max<int64_t>(facts.memory_mib, static_cast<int64_t>(decimal(*v) / (1024 * 1024)));
    }
  }
  return facts;
}

uint64_t parseWmicFreeSpace(std::string_view out) {
  for (const std::string& line : trimmedLines(out)) {
    if (auto v = valueAfter(line, "FreeSpace=")) return decimal(*v);
  }
  return 0;
}

std::optional<std::vector<std::string>> parseScriptLines(std::string_view out) {
  std::vector<std::string> items;
  for (std::string& line : trimmedLines(out)) {
    // A line that is just "Name" is taken for a column header.
    if (line.empty() || line == "Name") continue;
    items.push_back(std::move(line));
  }
  if (items.empty()) return std::nullopt;
  return items;
}

// The order of the tests matters: a process that never started or was stopped at the time limit
// has no exit status of its own to report.
std::string childFailure(const base::ProcessResult& result) {
  if (!result.started()) return result.error;
  if (result.timed_out) return "signal: killed";
  return "exit status " + std::to_string(result.exit_code);
}

// Shared with the Linux probes. LC_ALL=C keeps command output in the untranslated form the parsers
// expect, and the time limit keeps a hanging command from holding up its caller for good.
base::ProcessOptions probeOptions(std::vector<std::string> argv) {
  base::ProcessOptions options;
  options.argv = std::move(argv);
  options.extra_env = {{"LC_ALL", "C"}};
  options.timeout = std::chrono::seconds(10);
  return options;
}

// nullopt means the command failed, while a command that ran and printed nothing gives an empty
// text. What a failed command printed is dropped.
std::optional<std::string> WmicMachineInfo::output(const std::vector<std::string>& argv) {
  base::ProcessResult result = run_(probeOptions(argv));
  if (!result.success()) return std::nullopt;
  return std::move(result.out);
}

std::string WmicMachineInfo::processorName() {
  const auto out = output(wmicProcessorArgv());
  return out ? parseWmicProcessorName(*out) : "";
}

MemoryFacts WmicMachineInfo::memory() {
  const auto out = output(wmicMemoryArgv());
  return out ? parseWmicMemory(*out) : MemoryFacts{};
}

GraphicsFacts WmicMachineInfo::graphics() {
  const auto out = output(wmicGraphicsArgv());
  return out ? parseWmicGraphics(*out) : GraphicsFacts{};
}

uint64_t WmicMachineInfo::diskFreeBytes() {
  const auto out = output(wmicDiskArgv());
  return out ? parseWmicFreeSpace(*out) : 0;
}

std::optional<std::vector<std::string>> WmicMachineInfo::printers() {
  const auto out = output(encodedPowerShellArgv(windowsPrinterScript()));
  // nullopt covers both a failed script and one that listed nothing.
  return out ? parseScriptLines(*out) : std::nullopt;
}

std::optional<std::vector<std::string>> WmicMachineInfo::monitors() {
  const auto out = output(encodedPowerShellArgv(windowsMonitorScript()));
  return out ? parseScriptLines(*out) : std::nullopt;
}

}  // namespace kestrowan::platform
