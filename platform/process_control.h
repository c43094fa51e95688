#pragma once
// Stops processes by image name, limited to processes this program started and recorded:
// a teacher's own running programs are never touched.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrowan::platform {

class ProcessControl {
 public:
  void recordStarted(const std::string& image_name, int pid);
  void forget(int pid);
  // Ends the recorded processes of that name that still run; returns how many were signalled.
  int stopStarted(const std::string& image_name);
  std::vector<int> started(const std::string& image_name) const;

 private:
  mutable std::mutex mu_;
  std::multimap<std::string, int> started_;
};

}  // namespace kestrowan::platform
