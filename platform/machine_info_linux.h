#pragma once
// The machine facts on Linux: /proc, /sys, statvfs, getifaddrs, and `nvidia-smi` and `lpstat`
// when they are installed. The parsers are separate so they can be tested on captured text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine_info.h"
#include "platform/machine_info_windows.h"

namespace kestrowan::platform {

// The first "model name" of /proc/cpuinfo; "" when there is none.
std::string parseCpuInfoModelName(std::string_view cpuinfo);
// MemTotal and MemAvailable of /proc/meminfo, in KiB.
MemoryFacts parseMemInfo(std::string_view meminfo);
// `nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits`: "name, MiB" lines.
GraphicsFacts parseNvidiaSmi(std::string_view out);

struct EdidFacts {
  std::string name;  // the monitor-name descriptor; empty when the monitor gives none
  int width_cm = 0;
  int height_cm = 0;
};
// nullopt when the bytes are not an EDID block.
std::optional<EdidFacts> parseEdid(std::string_view bytes);

// `lpstat -l -p` in the C locale: each "printer NAME ..." line starts a printer, its
// "Description:" line stands for the driver. Virtual printers are dropped and repeats removed.
std::optional<std::vector<std::string>> parseLpstatPrinters(std::string_view out);

class LinuxMachineInfo : public MachineInfo {
 public:
  explicit LinuxMachineInfo(CommandRunner run, std::filesystem::path root = "/") : run_(std::move(run)), root_(std::move(root)) {}

  std::string hostName() override;
  std::string ipAddress() override;
  std::string macAddress() override;
  int logicalProcessors() override;
  std::string processorName() override;
  MemoryFacts memory() override;
  GraphicsFacts graphics() override;
  uint64_t diskFreeBytes() override;
  std::optional<std::vector<std::string>> printers() override;
  std::optional<std::vector<std::string>> monitors() override;

 private:
  std::string readFile(const std::filesystem::path& relative) const;

  CommandRunner run_;
  std::filesystem::path root_;  // "/" except in tests, which lay out a /proc and /sys of their own
};

}  // namespace kestrowan::platform
