#pragma once
// The automation object of our HWPX engine, created for "HWPFrame.HwpObject": the members and
// actions the document jobs use, over an in-memory HWPX document. Members it does not know do
// nothing. Page images and PDF output are not made here.
#include <string>

#include "platform/hwp_automation.h"

namespace kestrowan::platform {

inline constexpr const char* kHwpxEngineProgId = "HWPFrame.HwpObject";

class HwpxAutomation : public HwpAutomation {
 public:
  DispatchPtr create(const std::string& prog_id) override;
};

}  // namespace kestrowan::platform
