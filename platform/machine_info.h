#pragma once
// Facts about the computer the program runs on. Each probe answers its own "unknown" (empty
// text, 0 or nullopt) when it fails; the caller decides what a teacher sees for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrowan::platform {

struct MemoryFacts {
  uint64_t total_kib = 0;
  uint64_t free_kib = 0;
};

struct GraphicsFacts {
  std::string name;         // empty when unknown
  int64_t memory_mib = 0;   // the largest adapter's memory
};

class MachineInfo {
 public:
  virtual ~MachineInfo() = default;
  virtual std::string hostName() = 0;
  // The first IPv4 address that is not a loopback address, dotted decimal.
  virtual std::string ipAddress() = 0;
  // The first interface's hardware address that is not all zeros, "aa:bb:..." in lower case.
  virtual std::string macAddress() = 0;
  // Logical processors this process may run on (at least 1).
  virtual int logicalProcessors() = 0;
  virtual std::string processorName() = 0;
  virtual MemoryFacts memory() = 0;
  virtual GraphicsFacts graphics() = 0;
  // Free space where the local model server keeps its models.
  virtual uint64_t diskFreeBytes() = 0;
  // nullopt when the query failed or found nothing.
  virtual std::optional<std::vector<std::string>> printers() = 0;
  virtual std::optional<std::vector<std::string>> monitors() = 0;
};

// Printers whose name or driver holds one of these words are not real printers.
bool isVirtualPrinter(const std::string& name, const std::string& driver);

// A monitor as a teacher reads it: "이름 (24인치)", or the name alone when the size is unknown.
std::string monitorLabel(const std::string& name, int width_cm, int height_cm);

}  // namespace kestrowan::platform
