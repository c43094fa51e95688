/*
 * Looks up the automation's failure property and hands the text to core::withFileWriteFailure only
 * when the lookup succeeds with a nonzero int32.
 */
#include "documents/save_failure_reason.h"

#include "core/store_failure.h"
#include "hwp/hwpx_automation.h"

namespace kestrowan::documents {

std::string withSaveFailureReason(hwp::Dispatch& hwp, const std::string& text) {
  const hwp::DispatchResult why = hwp.get(hwp::kSaveFailureProperty);
  const auto* error = std::get_if<int32_t>(&why.value);
  if (why.failed() || !error || *error == 0) return text;
  return core::withFileWriteFailure(text, *error);
}

}  // namespace kestrowan::documents
