#include "app/bindings.h"

#include "app/app.h"
#include "core/bindings.h"

namespace kestrowan::app {

void bindAllOperations(core::Binder& binder, App& app) { core::bindCoreOperations(binder, app.core()); }

}  // namespace kestrowan::app
