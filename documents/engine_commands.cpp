/*
 * Runs one engine command as a child process and turns the way it ended into its standard output
 * or a reason in `error`. The stored prefix and the call's arguments form the command line, and
 * childEnd sorts the finished run into the cases of the switch.
 */
#include "documents/engine_commands.h"

#include "base/child_end.h"
#include "base/process_runner.h"
#include "base/utf8_text.h"
#include "hwp/document_budget.h"
#include "platform/document_engine.h"

namespace kestrowan::documents {

namespace {

// Trims first, since a closing newline would otherwise make the last line empty: "warning\nbad
// file\n" gives "bad file".
std::string lastLine(const std::string& text) {
  const std::string trimmed = base::trimSpace(text);
  const size_t end = trimmed.rfind('\n');
  return end == std::string::npos ? trimmed : trimmed.substr(end + 1);
}

}  // namespace

std::optional<std::string> EngineCommands::run(const std::vector<std::string>& args, std::string& error) const {
  base::ProcessOptions options;
  options.argv = prefix_;
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.timeout = time_limit_;
  options.cpu_limit = time_limit_;
  const base::ProcessResult result = base::runProcess(options);
  switch (base::childEnd(result, {0, time_limit_, false})) {
    case base::ChildEnd::kDone:
      // On success `error` keeps whatever the caller had in it.
      return result.out;
    case base::ChildEnd::kTooLarge:
      error = hwp::kDocumentTooLarge;
      return std::nullopt;
    case base::ChildEnd::kTimedOut:
      error = kEngineCommandTimedOut;
      return std::nullopt;
    case base::ChildEnd::kFailed:
      break;
  }
  // The engine says why in its last line (its libraries may complain before); a child that could
  // not even start is a missing engine.
  error = result.started() ? lastLine(result.err) : std::string(platform::kDocumentEngineUnavailable);
  // A child that started but wrote only white space to standard error would otherwise fail without
  // a reason.
  if (error.empty()) error = platform::kDocumentEngineUnavailable;
  return std::nullopt;
}

}  // namespace kestrowan::documents
