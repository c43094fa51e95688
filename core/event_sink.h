#pragma once
// Events to the page, sent through the window context; dropped while the context is empty
// (before start-up stored it).
#include <string>

#include "base/json.h"
#include "core/app_state.h"

namespace kestrowan::core {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, const base::Json& payload) = 0;
};

class ContextEventSink : public EventSink {
 public:
  explicit ContextEventSink(const AppState& state) : state_(state) {}
  void emit(const std::string& name, const base::Json& payload) override {
    // Read under the lock, send outside it.
    if (auto ctx = state_.ctx()) ctx->emitEvent(name, payload);
  }

 private:
  const AppState& state_;
};

}  // namespace kestrowan::core
