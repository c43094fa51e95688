#include "documents/quenlo_scripts.h"

#include "platform/machine_info_windows.h"

namespace kestrowan::documents {
namespace {

// Far above what parsing a real document takes; a hostile one stops here, not at the PC's end.
constexpr size_t kScriptMemoryLimit = size_t{2} << 30;

}  // namespace

base::ProcessResult QuenloScripts::run(const std::string& script, const std::vector<std::string>& args) const {
  base::ProcessOptions options;
  options.argv = {"node", script};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  if (!working_dir_.empty()) options.working_dir = working_dir_;
  options.timeout = time_limit_;
  options.memory_limit_bytes = kScriptMemoryLimit;
  return base::runProcess(options);
}

std::string quenloRunError(const base::ProcessResult& result) {
  return result.success() ? std::string() : platform::childFailure(result);
}

}  // namespace kestrowan::documents
