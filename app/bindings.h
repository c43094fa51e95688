#pragma once
#include "core/binder.h"

namespace kestrowan::app {

class App;

// Registers every bound operation of every subsystem.
void bindAllOperations(core::Binder& binder, App& app);

}  // namespace kestrowan::app
