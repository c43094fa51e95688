#include "base/http_transport.h"

#include <filesystem>
#include <mutex>

#include "base/log.h"
#include "base/own_module.h"

namespace kestrowan::base {
namespace {

void logForModule(const std::string& line) { logLine(line); }

// Beside the executable; where nothing lies there (a test or a benchmark run from the build),
// the module the build made.
std::filesystem::path modulePath(std::string& why) {
  std::filesystem::path beside = besideExecutable(kHttpModuleName, why);
#ifdef KESTROWAN_HTTP_MODULE_BUILT
  std::error_code ec;
  if (beside.empty() || !std::filesystem::exists(std::filesystem::symlink_status(beside, ec))) {
    return KESTROWAN_HTTP_MODULE_BUILT;
  }
#endif
  return beside;
}

}  // namespace

std::unique_ptr<HttpTransport> loadHttpTransport(std::string& why) {
  // The module is the process's, loaded once (a failure is tried again on the next request).
  static std::mutex mu;
  static HttpTransportFactory factory = nullptr;
  static const HttpModuleHost host{&logForModule};
  {
    std::lock_guard lock(mu);
    if (!factory) {
      const std::filesystem::path path = modulePath(why);
      if (path.empty()) return nullptr;
      factory = loadOwnFactory<HttpTransportFactory>(path, kHttpModuleName, kHttpTransportSymbol, "HTTP client", why);
      if (!factory) {
        logLine("[HTTP] the HTTP client module is unavailable: " + why);
        return nullptr;
      }
    }
  }
  std::unique_ptr<HttpTransport> transport(factory(&host));
  if (!transport) why = "the HTTP client module made no transport";
  return transport;
}

}  // namespace kestrowan::base
