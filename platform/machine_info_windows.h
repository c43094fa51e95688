#pragma once
// The Windows form of the machine facts: `wmic` queries and two PowerShell scripts handed over
// Base64-encoded, with the parsers of what they print. Host name, addresses and processor
// count come from the host's own calls, passed in.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process_runner.h"
#include "platform/machine_info.h"

namespace kestrowan::platform {

// Runs a child process; tests hand in one that answers with captured output.
using CommandRunner = std::function<base::ProcessResult(const base::ProcessOptions&)>;

// Go's wording for a child that failed: the start error, "signal: killed" or "exit status N".
std::string childFailure(const base::ProcessResult& result);

// A probe's options: the argument vector, the C locale and a time limit of 10 seconds.
base::ProcessOptions probeOptions(std::vector<std::string> argv);

std::vector<std::string> wmicProcessorArgv();
std::vector<std::string> wmicMemoryArgv();
std::vector<std::string> wmicGraphicsArgv();
std::vector<std::string> wmicDiskArgv();

std::string windowsPrinterScript();
std::string windowsMonitorScript();
// powershell -NoProfile -EncodedCommand <Base64 of the script's UTF-16LE text>
std::vector<std::string> encodedPowerShellArgv(std::string_view script);

// Parsers of `/value` output: "Key=value" lines, CR LF or LF, blank lines between records.
std::string parseWmicProcessorName(std::string_view out);
MemoryFacts parseWmicMemory(std::string_view out);
GraphicsFacts parseWmicGraphics(std::string_view out);
uint64_t parseWmicFreeSpace(std::string_view out);
// One item a line; blank lines and the "Name" column header are dropped; nullopt when empty.
std::optional<std::vector<std::string>> parseScriptLines(std::string_view out);

class WmicMachineInfo : public MachineInfo {
 public:
  WmicMachineInfo(CommandRunner run, MachineInfo& host) : run_(std::move(run)), host_(host) {}

  std::string hostName() override { return host_.hostName(); }
  std::string ipAddress() override { return host_.ipAddress(); }
  std::string macAddress() override { return host_.macAddress(); }
  int logicalProcessors() override { return host_.logicalProcessors(); }
  std::string processorName() override;
  MemoryFacts memory() override;
  GraphicsFacts graphics() override;
  uint64_t diskFreeBytes() override;
  std::optional<std::vector<std::string>> printers() override;
  std::optional<std::vector<std::string>> monitors() override;

 private:
  std::optional<std::string> output(const std::vector<std::string>& argv);

  CommandRunner run_;
  MachineInfo& host_;
};

}  // namespace kestrowan::platform
