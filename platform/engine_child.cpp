#include "platform/engine_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "base/child_end.h"
#include "base/child_limits.h"
#include "base/json.h"
#include "hwp/document_budget.h"
#include "platform/automation_server.h"

namespace kestrowan::platform {
namespace {

// The engine's automation objects for the program, over the socket it gave as standard input and
// output. Standard output goes to standard error from here on, so no stray line breaks a frame.
int serve(DocumentEngine& engine) {
  const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (channel < 0) return 1;
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const std::unique_ptr<hwp::HwpAutomation> automation = engine.makeAutomation();
  const int status = automation ? serveAutomation(*automation, channel) : 1;
  ::close(channel);
  return status;
}

}  // namespace

int runEngineChild(DocumentEngine& engine, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const bool serving = args.size() == 1 && args[0] == kServeCommand;
  // A served child mostly waits ahead of its job: it loads what the first layout needs then, and
  // the floor its limit is measured from holds it.
  if (serving) engine.warmUp();
  std::string error;
  if (!base::limitOwnData(hwp::kDocumentBudgetBytes, error)) {
    err << "문서 엔진의 메모리 한도를 정하지 못했습니다: " << error << '\n';
    return 1;
  }
  if (serving) return serve(engine);
  std::ostringstream answer;
  const int status = engine.runCommand(args, answer, err);
  // A parser that ran out of memory at the limit answers as if the document were unreadable; the
  // peak tells the reason: a refused result object says so, any other failure ends with the
  // too-large status.
  if (base::nearOwnDataLimit()) {
    if (status != 0) return base::kChildTooLargeStatus;
    const std::optional<base::Json> parsed = base::parseJson(answer.str());
    if (parsed && parsed->is_object() && base::jsonBool(*parsed, "success", true) == false) {
      base::Json refused = base::Json::object();
      refused["success"] = false;
      refused["error"] = hwp::kDocumentTooLarge;
      out << base::dumpJson(refused) << '\n';
      return 0;
    }
  }
  out << answer.str();
  return status;
}

}  // namespace kestrowan::platform
