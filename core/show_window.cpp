/*
 * Passes the request to the context held by the application state.
 */
#include "core/show_window.h"

namespace kestrowan::core {

void WindowOperations::ShowWindow() {
  if (auto ctx = state_.ctx()) ctx->showWindow();
}

}  // namespace kestrowan::core
