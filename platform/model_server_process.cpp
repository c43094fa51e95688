/*
 * Finds the model server's executable, runs its install, serve and download commands, and kills
 * its processes by name. The lookup asks the PATH first, then places built from environment
 * values; starting and downloading take the path as an argument. Install and download wait for the
 * child to end, while serving is started detached and handed to the reaper. Stopping needs no
 * record of what was started: it reads /proc afresh, keeps this user's processes and walks from
 * parent to child.
 */
#include "platform/model_server_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kestrowan::platform {
namespace {

// stat follows links, so a link to a regular file counts; a folder or a missing path does not.
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& base, std::initializer_list<const char*> parts) {
  std::filesystem::path p(base);
  for (const char* part : parts) p /= part;
  return p.string();
}

struct ProcEntry {
  int pid = 0;
  int ppid = 0;
  uid_t uid = 0;
  std::string name;
};

// A process that ends while the list is read is skipped, and a /proc that cannot be opened gives
// an empty list.
std::vector<ProcEntry> readProc() {
  std::vector<ProcEntry> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string dir = entry.path().filename().string();
    if (dir.empty() || !std::all_of(dir.begin(), dir.end(), ::isdigit)) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    // The name may itself hold spaces or parentheses, so the last ")" ends it: "7 (a) b) S 1"
    // gives the name "a) b", then state S and parent 1.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    ProcEntry e;
    e.pid = std::atoi(dir.c_str());
    e.uid = st.st_uid;
    e.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    rest >> state >> e.ppid;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::optional<std::string> processEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> wingetInstallModelServerCommand() {
  return {"winget", "install", "--id", "Ollama.Ollama", "--accept-source-agreements", "--accept-package-agreements",
          "--silent"};
}

std::vector<std::string> taskkillModelServerCommand() { return {"taskkill", "/F", "/IM", "ollama.exe", "/T"}; }

std::vector<std::string> modelServerInstallPlaces(const EnvLookup& env, bool short_list) {
  std::vector<std::string> places;
  const auto local = env("LOCALAPPDATA");
  // Unset and empty are treated alike: joining onto an empty base would give a relative path.
  if (local && !local->empty()) {
    places.push_back(joinPath(*local, {"Programs", "Ollama", "ollama.exe"}));
    if (!short_list) places.push_back(joinPath(*local, {"Ollama", "ollama.exe"}));
  }
  if (short_list) return places;
  const auto program_files = env("ProgramFiles");
  if (program_files && !program_files->empty()) places.push_back(joinPath(*program_files, {"Ollama", "ollama.exe"}));
  return places;
}

std::string SystemModelServerProcess::onPath() { return base::findOnPath(kModelServerProgram); }

std::string SystemModelServerProcess::find(bool short_list) {
  if (std::string path = onPath(); !path.empty()) return path;
  for (const auto& place : modelServerInstallPlaces(env_, short_list))
    if (isFile(place)) return place;
  return {};
}

base::ProcessResult SystemModelServerProcess::install() {
  base::ProcessOptions o;
  o.argv = wingetInstallModelServerCommand();
  o.combine_output = true;
  return base::runProcess(o);
}

std::string SystemModelServerProcess::startServe(const std::string& path) {
  base::ProcessOptions o;
  o.argv = {path, "serve"};
  return base::startDetached(o, reaper_).error;
}

base::ProcessResult SystemModelServerProcess::pull(const std::string& path, const std::string& model) {
  base::ProcessOptions o;
  o.argv = modelServerPullCommand(path, model);
  o.combine_output = true;
  return base::runProcess(o);
}

std::vector<std::string> modelServerPullCommand(const std::string& path, const std::string& model) {
  // After "--" the name is never read as an option, whatever it holds.
  return {path, "pull", "--", model};
}

// Starts from the processes with this name and adds children until none is left to visit. If 10
// has the name, 11 is its child and 12 the child of 11, the result is 10, 11, 12, whatever the
// last two are called.
std::vector<int> ownProcessTreesNamed(const std::string& name) {
  const auto all = readProc();
  const uid_t me = ::getuid();
  std::multimap<int, int> children;  // of this user only
  for (const auto& e : all)
    if (e.uid == me) children.emplace(e.ppid, e.pid);
  std::vector<int> out;
  std::vector<int> todo;
  for (const auto& e : all)
    if (e.uid == me && e.name == name && e.pid != ::getpid()) todo.push_back(e.pid);
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    // A child that bears the name too is queued by its name and again by its parent; the second
    // visit is dropped here.
    if (std::find(out.begin(), out.end(), pid) != out.end()) continue;
    out.push_back(pid);
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) todo.push_back(it->second);
  }
  return out;
}

void SystemModelServerProcess::stopAll() {
  // A pid that ended since the snapshot makes kill fail, which is ignored.
  for (int pid : ownProcessTreesNamed(kModelServerProgram)) ::kill(pid, SIGKILL);
}

}  // namespace kestrowan::platform
