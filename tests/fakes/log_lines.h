#pragma once
// For tests: the process logger's lines written since a mark, without their time prefix.
#include <string>
#include <vector>

#include "base/log.h"
#include "base/uuid.h"

namespace kestrowan::fakes {

class LogLines {
 public:
  LogLines() : mark_("--mark " + base::newUuid()) {
    base::initLogging();
    base::logLine(mark_);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& entry : base::logRingEntries()) {
      if (entry.find(mark_) != std::string::npos) {
        out.clear();
        continue;
      }
      // "YYYY/MM/DD HH:MM:SS " comes first.
      std::string line = entry.substr(entry.find(' ', entry.find(' ') + 1) + 1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      out.push_back(line);
    }
    return out;
  }

  bool has(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }

 private:
  std::string mark_;
};

}  // namespace kestrowan::fakes
