#pragma once
// For tests: how far this process's peak resident memory rose since construction (the kernel's
// high-water mark, reset at the start).
#include <cstdint>
#include <fstream>
#include <string>

namespace kestrowan::testing {

inline int64_t procStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return 0;
}

class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kb_ = procStatusKb("VmRSS:");
  }
  int64_t riseBytes() const { return (procStatusKb("VmHWM:") - start_kb_) * 1024; }

 private:
  int64_t start_kb_ = 0;
};

}  // namespace kestrowan::testing
