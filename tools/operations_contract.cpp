// Writes the page's contract, frontend/src/bridge/operations.gen.ts, from the application's own
// binder: every bound operation with its argument tuple and result, an interface per record, and
// the events with their payloads.
// The application object is built under a temporary profile and nothing of it is started, so no
// store opens and nothing talks to the network.
//
//   operations_contract <output.ts>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/event_contract.h"
#include "base/record.h"
#include "tools/generated_source.h"

namespace fs = std::filesystem;
using namespace kestrowan;

namespace {

class TemporaryProfile {
 public:
  TemporaryProfile() {
    std::string pattern = (fs::temp_directory_path() / "kestrowan-contract-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const fs::path dir = root_ / name;
      fs::create_directories(dir);
      ::setenv(name, dir.c_str(), 1);
    }
    // Nothing listens on port 9, should anything reach for a peer after all.
    ::setenv("FORCE_SYNC_URL", "http://127.0.0.1:9", 1);
    ::setenv("NEIS_API_BASE_URL", "http://127.0.0.1:9", 1);
    ::setenv("OLLAMA_HOST", "127.0.0.1:9", 1);
  }
  ~TemporaryProfile() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TemporaryProfile(const TemporaryProfile&) = delete;
  TemporaryProfile& operator=(const TemporaryProfile&) = delete;

 private:
  fs::path root_;
};

std::string contractText(const core::Binder& binder) {
  base::TypeScriptTypes types;
  std::map<std::string, std::string> events;
  for (const auto& event : app::eventShapes()) events[event.name] = event.payload(types);
  // By owner, then by name, so that each folder's operations stand together.
  std::map<std::string, std::map<std::string, std::string>> by_owner;
  for (const auto& [name, shape] : binder.shapes()) {
    std::string tuple;
    for (const auto& argument : shape.arguments) tuple += (tuple.empty() ? "" : ", ") + argument(types);
    by_owner[shape.owner][name] = "(...args: [" + tuple + "]) => Promise<" + shape.result(types) + ">";
  }
  std::ostringstream out;
  out << "// Written by the build from the back end's bound operations; do not edit.\n"
         "// `ninja gen_operations` writes it again, and a test fails while it is stale.\n"
         "\n// A result the back end answers as the JSON text of a T: a string, which the folder's calls\n"
         "// module parses once.\nexport type JsonText<T> = string & { readonly jsonOf?: T };\n";
  for (const auto& [name, body] : types.interfaces()) out << "\nexport interface " << name << " " << body << "\n";
  out << "\nexport interface Operations {\n";
  bool first = true;
  for (const auto& [owner, operations] : by_owner) {
    if (!first) out << "\n";
    first = false;
    out << "  // " << (owner.empty() ? "(no folder)" : owner) << "\n";
    for (const auto& [name, type] : operations) out << "  " << name << ": " << type << ";\n";
  }
  out << "}\n";
  out << "\n// Every event the back end sends, by name, with its payload.\nexport interface Events {\n";
  for (const auto& [name, payload] : events) out << "  '" << name << "': " << payload << ";\n";
  out << "}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: operations_contract <output.ts>\n";
    return 2;
  }
  std::string text;
  try {
    TemporaryProfile profile;
    auto application = app::NewApp();
    text = contractText(application->binder());
  } catch (const std::exception& e) {
    std::cerr << "operations_contract: " << e.what() << "\n";
    return 1;
  }
  const fs::path output = argv[1];
  // Unchanged, the file keeps its time.
  if (!tools::writeIfChanged(output, text)) {
    std::cerr << "operations_contract: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
