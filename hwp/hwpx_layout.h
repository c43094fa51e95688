#pragma once
// Pages of an HWPX document laid out with pango and cairo: each section's paper and margins,
// paragraphs wrapped at their character sizes, tables as ruled grids, Korean in Noto CJK.
// Pictures and drawings are left out. This shows the text and tables, not the word processor's
// own layout.
#include <memory>
#include <optional>
#include <string>

#include "hwp/hwpx_document.h"

namespace kestrowan::hwp {

// About 150 dpi keeps an A4 page legible when shown 800 pixels wide.
inline constexpr double kHwpxPageImageDpi = 150.0;

class HwpxLayout {
 public:
  explicit HwpxLayout(const HwpxDocument& doc);
  ~HwpxLayout();
  HwpxLayout(const HwpxLayout&) = delete;
  HwpxLayout& operator=(const HwpxLayout&) = delete;

  int pageCount() const;
  // The whole document as one PDF; nullopt when cairo fails.
  std::optional<std::string> pdf() const;
  // One page (from 0) as a PNG at the given resolution; nullopt when cairo fails.
  std::optional<std::string> pagePng(int page, double dpi = kHwpxPageImageDpi) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Loads what a first layout loads (the fonts, the text shaper, the PDF writer) with a line of
// Hangul written to a PDF that is thrown away, for a process that waits for its document.
void warmUpLayout();

}  // namespace kestrowan::hwp
