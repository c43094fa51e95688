#pragma once
// The bound operation that brings the window back, also after closing hid it.
#include "core/app_state.h"

namespace kestrowan::core {

class WindowOperations {
 public:
  explicit WindowOperations(const AppState& state) : state_(state) {}
  // Does nothing while start-up has not stored the window context.
  void ShowWindow();

 private:
  const AppState& state_;
};

}  // namespace kestrowan::core
