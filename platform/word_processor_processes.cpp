/*
 * Tells the word-processor processes started by our automation from the teacher's by comparing the
 * process list before and after an automation object is made. beforeCreate and afterCreate must
 * therefore enclose each creation. New processes go into own_ with their start time; ownRunning
 * checks them against a fresh list, and enforceLimit and endOwn end what it returns. mu_ guards
 * before_ and own_, but is not held while listing or ending processes.
 */
#include "platform/word_processor_processes.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/process_runner.h"

namespace kestrowan::platform {

std::vector<std::string> taskkillTreeCommand(int pid) { return {"taskkill", "/F", "/T", "/PID", std::to_string(pid)}; }

void TaskkillEnder::endTree(int pid) {
  base::ProcessOptions o;
  o.argv = taskkillTreeCommand(pid);
  base::runProcess(o);
}

std::vector<ProcessInfo> ProcProcessTable::list(const std::string& image_name) {
  std::vector<ProcessInfo> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name may itself hold spaces and brackets, so it runs from the first '(' to the last ')':
    // "12 (a) b) S 1" gives "a) b".
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != image_name)
      continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    uint64_t start = 0;
    // Field 22 of the stat line is the start time; the fields after the name begin at 3.
    for (int i = 3; i <= 22 && rest >> field; ++i)
      if (i == 22) start = std::stoull(field);
    found.push_back({std::stoi(name), start});
  }
  return found;
}

void SignalEnder::endTree(int pid) {
  // kill() takes zero and negative numbers as groups of processes, so these must not get through.
  if (pid > 0) kill(pid, SIGKILL);
}

void WordProcessorProcesses::beforeCreate() {
  std::vector<ProcessInfo> now = table_.list(kHwpImageName);
  std::lock_guard lock(mu_);
  before_ = std::move(now);
}

void WordProcessorProcesses::afterCreate() {
  std::vector<ProcessInfo> now = table_.list(kHwpImageName);
  std::lock_guard lock(mu_);
  for (const ProcessInfo& p : now) {
    const bool existed = std::any_of(before_.begin(), before_.end(),
                                     [&](const ProcessInfo& b) { return b.pid == p.pid && b.start_time == p.start_time; });
    if (existed) continue;
    own_[p.pid] = p.start_time;
    control_.recordStarted(kHwpImageName, p.pid);
  }
  before_.clear();
}

std::vector<ProcessInfo> WordProcessorProcesses::ownRunning() {
  std::vector<ProcessInfo> now = table_.list(kHwpImageName);
  std::lock_guard lock(mu_);
  std::vector<ProcessInfo> ours;
  std::map<int, uint64_t> still;
  for (const ProcessInfo& p : now) {
    auto it = own_.find(p.pid);
    if (it == own_.end() || it->second != p.start_time) continue;
    ours.push_back(p);
    still.emplace(p.pid, p.start_time);
  }
  // Drops pids that have ended or now belong to another process, also from the process control.
  for (const auto& [pid, start] : own_)
    if (!still.count(pid)) control_.forget(pid);
  own_ = std::move(still);
  std::sort(ours.begin(), ours.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
    return a.start_time != b.start_time ? a.start_time < b.start_time : a.pid < b.pid;
  });
  return ours;
}

void WordProcessorProcesses::enforceLimit(size_t max_count) {
  std::vector<ProcessInfo> ours = ownRunning();
  // With six of ours and a limit of four, indexes 0 and 1, the oldest, are ended. Adding instead
  // of subtracting avoids unsigned wrap-around when fewer run.
  for (size_t i = 0; i + max_count < ours.size(); ++i) ender_.endTree(ours[i].pid);
}

void WordProcessorProcesses::endOwn() {
  for (const ProcessInfo& p : ownRunning()) ender_.endTree(p.pid);
}

}  // namespace kestrowan::platform
