// Process entry: the logger through the log ring, .env, the application object, the shell.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "app/app.h"
#include "base/dotenv.h"
#include "base/log.h"
#include "documents/document_engine.h"
#include "platform/descriptor_limit.h"
#include "platform/shell_factory.h"

int main(int argc, char** argv) {
  using namespace kestrowan;
  // The document scripts beside the executable run the engine this way: no window, store or log.
  if (argc > 1 && std::string_view(argv[1]) == documents::kDocumentEngineSwitch)
    return documents::runDocumentEngine({argv + 2, argv + argc}, std::cout, std::cerr);
  // A page that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  // Each connection to the bridge takes a descriptor; the default soft limit is easily spent.
  platform::raiseDescriptorLimit();
  base::initLogging();
  if (!base::loadDotEnv(std::filesystem::current_path() / ".env")) {
    base::logLine("Note: .env file not found or error loading, relying on system env vars.");
  }
  auto app = app::NewApp();
  const auto options = app->windowOptions();
  if (auto err = platform::makeShell()->run(options)) {
    base::consoleError("Error: " + *err);
    std::exit(1);
  }
  // The tray, replay and worker threads still use the application object: end the process
  // without destroying it, as the stores are never closed explicitly either.
  std::exit(0);
}
