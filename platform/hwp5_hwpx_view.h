#pragma once
// A binary HWP document in the engine's own document model: an HWPX archive of the same
// paragraphs, character sizes, paragraph alignment and spacing, section paper and margins, and
// tables, so text export and page layout are the ones HWPX documents get. Pictures, drawings,
// headers, footers and notes are left out.
#include <string>

#include "platform/hwp5_document.h"

namespace kestrowan::platform {

std::string hwp5ToHwpx(const Hwp5Document& doc);
// One empty section, for a document whose model no longer fits the HWPX limits.
std::string hwp5EmptyHwpx();

}  // namespace kestrowan::platform
