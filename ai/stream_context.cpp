/*
 * Ends a stream and gates its events through one lock, and turns its deadline into a time-out.
 */
#include "ai/stream_context.h"

#include <algorithm>

namespace kestrowan::ai {

void StreamContext::cancel() {
  std::lock_guard lock(emit_mu_);
  token_->cancel();
}

std::chrono::milliseconds StreamContext::remaining() const {
  // Rounded up: 1.2 ms left gives 2, never less than is left.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

bool StreamContext::emit(core::EventSink& sink, const std::string& name, const base::Json& payload) {
  std::lock_guard lock(emit_mu_);
  if (token_->cancelled()) return false;
  sink.emit(name, payload);
  return true;
}

}  // namespace kestrowan::ai
