#pragma once
// Stacks page images into one PNG: as wide as the widest page, as tall as all together, each
// page at the left edge, the rest of a narrower page's band transparent.
#include <string>
#include <vector>

namespace kestrowan::documents {

// An empty text on success, else why (a page that cannot be opened or read as PNG, or the
// output that cannot be written). Rows are copied one at a time, so a long document never needs
// the whole canvas in memory.
std::string stitchImages(const std::vector<std::string>& paths, const std::string& output_path);

}  // namespace kestrowan::documents
