#include "documents/quenlo_scripts.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_owner.h"
#include "core/secure_paths.h"
#include "platform/machine_info_windows.h"

namespace kestrowan::documents {
namespace {

// Code that another user of the computer could have written must not run as the teacher.
bool trustedScript(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !base::whyNotOurs(st, base::GroupWrite::kOwnGroupOnly);
}

base::ProcessResult notStarted(std::string why) {
  base::ProcessResult result;
  result.error = std::move(why);
  return result;
}

// Node.js's own floor and one document's budget: the engine the script starts limits itself
// further, to its own floor and the same budget, once it has loaded.
constexpr size_t kScriptMemoryLimit = size_t{1} << 30;

}  // namespace

std::filesystem::path installationDir() { return core::executableDir().value_or(std::filesystem::path()); }

base::ProcessResult QuenloScripts::run(const std::string& script, const std::vector<std::string>& args) const {
  const std::filesystem::path path = scripts_dir_ / script;
  if (scripts_dir_.empty() || !trustedScript(path))
    return notStarted(kQuenloScriptMissing + script + kQuenloScriptMissingEnd);
  if (!base::onPath("node")) return notStarted(kQuenloNodeMissing);
  base::ProcessOptions options;
  options.argv = {"node", path.string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.working_dir = scripts_dir_;
  options.timeout = time_limit_;
  options.memory_limit_bytes = kScriptMemoryLimit;
  options.cpu_limit = std::chrono::duration_cast<std::chrono::seconds>(time_limit_);
  return base::runProcess(options);
}

base::ChildEnd quenloStop(const base::ProcessResult& result) {
  return base::childEnd(result, {kScriptMemoryLimit, std::chrono::seconds(0), false});
}

std::string quenloRunError(const base::ProcessResult& result) {
  return result.success() ? std::string() : platform::childFailure(result);
}

}  // namespace kestrowan::documents
