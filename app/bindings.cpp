#include "app/bindings.h"

#include "app/app.h"

namespace kestrowan::app {

void bindAllOperations(core::Binder& binder, App& app) {
  (void)binder;
  (void)app;
}

}  // namespace kestrowan::app
