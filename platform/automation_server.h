#pragma once
// The serving side of the automation calls (hwp/dispatch_wire.h): the document-engine child
// keeps the engine's objects and answers each request from the program, one at a time, until the
// program closes the stream.
#include "hwp/hwp_automation.h"

namespace kestrowan::platform {

// Serves on `channel` until its end; the status the child ends with (0 when the program closed
// it, 1 on a malformed request).
int serveAutomation(hwp::HwpAutomation& automation, int channel);

}  // namespace kestrowan::platform
