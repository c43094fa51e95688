#pragma once
// The automation object of our HWPX engine, created for "HWPFrame.HwpObject": the members and
// actions the document jobs use, over an in-memory HWPX document. Members it does not know do
// nothing. PDF and page images come from the engine's own layout (hwpx_layout.h).
#include <string>

#include "platform/hwp_automation.h"

namespace kestrowan::platform {

inline constexpr const char* kHwpxEngineProgId = "HWPFrame.HwpObject";

class HwpxAutomation : public HwpAutomation {
 public:
  DispatchPtr create(const std::string& prog_id) override;
};

}  // namespace kestrowan::platform
