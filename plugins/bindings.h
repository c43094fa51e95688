#pragma once
#include "core/binder.h"
#include "plugins/plugin_list.h"

namespace kestrowan::plugins {

// Registers the bound operations of the school server's plug-in list.
void bindPluginOperations(core::Binder& binder, PluginList& plugins);

}  // namespace kestrowan::plugins
