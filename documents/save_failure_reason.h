#pragma once
// A failed save, print or image export of the automation with the reason our engine names for
// it; the word processor names none, and its text stays as it is.
#include <string>

#include "hwp/hwp_automation.h"

namespace kestrowan::documents {

std::string withSaveFailureReason(hwp::Dispatch& hwp, const std::string& text);

}  // namespace kestrowan::documents
