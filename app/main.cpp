// Process entry: the logger through the log ring, the settings files, the application object,
// the shell.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/dotenv.h"
#include "base/log.h"
#include "core/secure_paths.h"
#include "documents/document_engine.h"
#include "platform/descriptor_limit.h"
#include "platform/document_engine_loader.h"
#include "platform/engine_child.h"
#include "platform/shell_factory.h"

namespace {

// `.env` of the user's private profile folder, then the one beside the executable; never the
// working folder, which may be a folder another user can write. The first to set a name wins.
void loadSettingsFiles() {
  using namespace kestrowan;
  std::vector<std::filesystem::path> files;
  if (const auto key = core::cryptoKeyPath()) files.push_back(key->parent_path() / ".env");
  if (const auto exe_dir = core::executableDir()) files.push_back(*exe_dir / ".env");
  bool loaded = false;
  for (const auto& file : files) {
    const base::DotEnvLoad load = base::loadDotEnv(file);
    if (load.outcome == base::DotEnvLoad::Outcome::kLoaded) {
      loaded = true;
      if (!load.reason.empty()) base::logLine(".env: ignored variables that are no setting of the program: " + load.reason);
    } else if (load.outcome == base::DotEnvLoad::Outcome::kRefused) {
      base::logLine(".env refused: " + load.reason);
    }
  }
  if (!loaded) base::logLine("Note: .env file not found or error loading, relying on system env vars.");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrowan;
  // The document scripts beside the executable, and the program for every outside document, run
  // the engine this way: no window, store or log.
  if (argc > 1 && std::string_view(argv[1]) == documents::kDocumentEngineSwitch) {
    platform::DocumentEngineLoader loader;
    std::string error;
    platform::DocumentEngine* engine = loader.engine(error);
    if (!engine) {
      std::cerr << error << '\n';
      return 1;
    }
    return platform::runEngineChild(*engine, {argv + 2, argv + argc}, std::cout, std::cerr);
  }
  // A page that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  // Each connection to the bridge takes a descriptor; the default soft limit is easily spent.
  platform::raiseDescriptorLimit();
  base::initLogging();
  loadSettingsFiles();
  auto app = app::NewApp();
  const auto options = app->windowOptions();
  int status = 0;
  if (auto err = platform::makeShell()->run(options)) {
    base::consoleError("Error: " + *err);
    status = 1;
  }
  // The stores are closed by now, their -wal folded into the files a teacher copies. A thread of
  // the object still running after the deadline keeps it alive: end without it, and without the
  // static destructors either (the logger, the embedded pages), which that thread may still be
  // using. Every log line is flushed as written; the streams are flushed here.
  if (!app->finishStop()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  app.reset();
  return status;
}
