#pragma once
// The shells' one order of quitting, so that a quit ends at once and a launch meeting it starts
// after it: later launches are no longer answered (they wait for the lock), the application is
// told and gives the deadline, the bridge stops by it, start-up is joined, the application ends
// its threads and closes its stores, and only then does the single-instance lock go.
#include <memory>
#include <thread>

#include "bridge/bridge_server.h"
#include "platform/shell.h"
#include "platform/single_instance.h"

namespace kestrowan::platform {

void quitInOrder(const ShellOptions& options, std::unique_ptr<SingleInstance>& instance, bridge::BridgeServer& bridge,
                 std::jthread& startup);

}  // namespace kestrowan::platform
