/*
 * Declares the single call that registers the core operations.
 */
#pragma once
#include "core/binder.h"
#include "core/core_services.h"

namespace kestrowan::core {

void bindCoreOperations(Binder& binder, CoreServices& services);

}  // namespace kestrowan::core
