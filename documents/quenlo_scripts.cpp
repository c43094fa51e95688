#include "documents/quenlo_scripts.h"

#include "platform/machine_info_windows.h"

namespace kestrowan::documents {

base::ProcessResult QuenloScripts::run(const std::string& script, const std::vector<std::string>& args) const {
  base::ProcessOptions options;
  options.argv = {"node", script};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  if (!working_dir_.empty()) options.working_dir = working_dir_;
  options.timeout = time_limit_;
  return base::runProcess(options);
}

std::string quenloRunError(const base::ProcessResult& result) {
  return result.success() ? std::string() : platform::childFailure(result);
}

}  // namespace kestrowan::documents
