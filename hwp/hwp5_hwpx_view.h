#pragma once
// A binary HWP document in the engine's own document model: an HWPX archive of the same
// paragraphs, character sizes, paragraph alignment and spacing, section paper and margins, and
// tables, so text export and page layout are the ones HWPX documents get. Pictures, drawings,
// headers, footers and notes are left out.
#include <string>

#include "hwp/document_budget.h"
#include "hwp/hwp5_document.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::hwp {

// Built section by section and charged to `budget`: "" once it is spent or a section's XML
// passes `part_bytes`, before the rest is built.
std::string hwp5ToHwpx(const Hwp5Document& doc, DocumentBudget* budget = nullptr, size_t part_bytes = kHwpxMaxPartBytes);
// One empty section, for a document whose model no longer fits the HWPX limits.
std::string hwp5EmptyHwpx();

}  // namespace kestrowan::hwp
