#pragma once
// A stream's cancellation and deadline, and the guard that keeps an ended stream silent. An event
// is emitted only while the stream is not cancelled, under the lock that cancel() takes too, so
// once cancel() has returned the stream emits nothing more: no piece of an old answer can land
// inside the next one.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "core/event_sink.h"

namespace kestrowan::ai {

class StreamContext {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StreamContext(Clock::time_point deadline)
      : token_(std::make_shared<base::CancelToken>()), deadline_(deadline) {}

  // Waits for an emit in progress; idempotent.
  void cancel();
  bool cancelled() const { return token_->cancelled(); }
  bool pastDeadline() const { return Clock::now() >= deadline_; }
  bool ended() const { return cancelled() || pastDeadline(); }

  // Travels with the request, so a cancel aborts connecting and reading.
  std::shared_ptr<base::CancelToken> token() const { return token_; }
  // Until the deadline, at least one millisecond.
  std::chrono::milliseconds remaining() const;

  // False, and nothing sent, once the stream is cancelled.
  bool emit(core::EventSink& sink, const std::string& name, const base::Json& payload);

 private:
  std::mutex emit_mu_;
  const std::shared_ptr<base::CancelToken> token_;
  const Clock::time_point deadline_;
};

}  // namespace kestrowan::ai
