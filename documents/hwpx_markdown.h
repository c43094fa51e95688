#pragma once
// Markdown of an HWPX document for the knowledge base: headings from outline levels or outline
// styles, paragraphs, bullet and numbered paragraphs as list items, tables as Markdown tables.
#include <string>

#include "hwp/hwpx_document.h"

namespace kestrowan::documents {

std::string hwpxMarkdown(const hwp::HwpxDocument& doc);

}  // namespace kestrowan::documents
