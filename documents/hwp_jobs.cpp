/*
 * Wraps a step as a bounded job for the sender and turns the outcome into one text, empty when the
 * job succeeded.
 */
#include "documents/hwp_jobs.h"

#include "core/op_error.h"

namespace kestrowan::documents {

std::string HwpJobs::runOnWorker(std::function<std::string()> step, std::chrono::milliseconds bound,
                                 const std::string& timed_out_message) {
  HwpSendResult result = sender_.run(std::move(step), bound);
  // A timed-out result carries an empty error, which alone would read as success.
  return result.timed_out ? timed_out_message : result.error;
}

void HwpJobs::QuitHwp() {
  std::string error = runOnWorker(
      [this] {
        worker_.QuitHwp();
        return std::string();
      },
      kHwpQuitWait, kHwpQuitTimedOut);
  if (!error.empty()) throw core::OpError(error);
}

}  // namespace kestrowan::documents
