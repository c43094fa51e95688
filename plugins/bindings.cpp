/*
 * Binds the plug-in list's one operation under its method name.
 */
#include "plugins/bindings.h"

namespace kestrowan::plugins {

void bindPluginOperations(core::Binder& b, PluginList& plugins) {
  b.bind("GetPlugins", &PluginList::GetPlugins, &plugins);
}

}  // namespace kestrowan::plugins
