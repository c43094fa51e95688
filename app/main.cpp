// Process entry: the logger through the log ring, .env, the application object, the shell.
#include <signal.h>

#include <filesystem>

#include "app/app.h"
#include "base/dotenv.h"
#include "base/log.h"
#include "platform/shell_factory.h"

int main() {
  using namespace kestrowan;
  // A page that goes away mid-answer must not end the program.
  signal(SIGPIPE, SIG_IGN);
  base::initLogging();
  if (!base::loadDotEnv(std::filesystem::current_path() / ".env")) {
    base::logLine("Note: .env file not found or error loading, relying on system env vars.");
  }
  auto app = app::NewApp();
  const auto options = app->windowOptions();
  if (auto err = platform::makeShell()->run(options)) {
    base::consoleError("Error: " + *err);
    return 1;
  }
  return 0;
}
