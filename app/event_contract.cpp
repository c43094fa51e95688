/*
 * Lists the events sent to the page, each with a function that describes its payload as a
 * TypeScript type, in one table shared by all callers.
 */
#include "app/event_contract.h"

#include <string>

#include "ai/blocking_generation.h"
#include "ai/stream_generation.h"
#include "core/lock_timeout.h"
#include "core/updater.h"
#include "knowledge/todo_extractor.h"
#include "session/school_session.h"

namespace kestrowan::app {

const std::vector<EventShape>& eventShapes() {
  // Built on the first call, once even if several threads arrive together. The entries hold
  // function pointers, so no type text is made until a reader of the table calls payload.
  static const std::vector<EventShape> shapes = {
      {ai::kChunkEvent, &base::typeScriptOf<std::string>},
      {ai::kDoneEvent, &base::typeScriptOf<std::string>},
      {ai::kErrorEvent, &base::typeScriptOf<std::string>},
      {ai::kFallbackEvent, &base::typeScriptOf<std::string>},
      {ai::kQuotaEvent, &base::typeScriptOf<std::string>},
      {session::kApiBaseChangedEvent, &base::typeScriptOf<std::string>},
      {core::kLockTimeoutChangedEvent, &base::typeScriptOf<int>},
      {knowledge::kTodoExtractedEvent, &base::typeScriptOf<knowledge::TodoExtractedNotice>},
      {core::kUpdateDownloadingEvent, &base::typeScriptOf<core::UpdateNotice>},
      {core::kUpdateReadyEvent, &base::typeScriptOf<core::UpdateNotice>},
      {core::kUpdateRestartingEvent, &base::typeScriptOf<core::UpdateNotice>},
  };
  return shapes;
}

}  // namespace kestrowan::app
