/*
 * Picks a paragraph's records out of a flat list by nesting level and returns them as indices,
 * which hold only while that list is unchanged. The unit helpers let a caller walk the text and
 * pair its n-th extended control with controls[n].
 */
#include "hwp/hwp5_paragraph.h"

namespace kestrowan::hwp {

size_t hwp5SubtreeEnd(const std::vector<Hwp5Record>& records, size_t at) {
  // A record with nothing below it gives at + 1, an empty range.
  size_t end = at + 1;
  while (end < records.size() && records[end].level > records[at].level) ++end;
  return end;
}

Hwp5Paragraph hwp5Paragraph(const std::vector<Hwp5Record>& records, size_t header) {
  Hwp5Paragraph p;
  p.header = header;
  p.end = hwp5SubtreeEnd(records, header);
  const uint16_t own = records[header].level + 1;
  for (size_t i = header + 1; i < p.end; ++i) {
    // Deeper records, such as the text of a paragraph inside a table cell, belong to a nested
    // header.
    if (records[i].level != own) continue;
    switch (records[i].tag) {
      // The first record of a kind wins; later duplicates are ignored.
      case hwp5tag::kParaText: if (p.text == kHwp5None) p.text = i; break;
      case hwp5tag::kParaCharShape: if (p.char_shape == kHwp5None) p.char_shape = i; break;
      case hwp5tag::kParaLineSeg: if (p.line_seg == kHwp5None) p.line_seg = i; break;
      case hwp5tag::kParaRangeTag: if (p.range_tag == kHwp5None) p.range_tag = i; break;
      case hwp5tag::kCtrlHeader: p.controls.push_back(i); break;
      default: break;
    }
  }
  return p;
}

size_t hwp5UnitWidth(char16_t c) {
  if (c >= 32) return 1;
  switch (c) {
    case 0: case 10: case 13: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: return 1;
    // Tab (9) lands here too: stepping by one would read its other seven units as text.
    default: return 8;
  }
}

bool hwp5IsExtendedControl(char16_t c) {
  switch (c) {
    case 1: case 2: case 3: case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 21: case 22: case 23:
      return true;
    default:
      return false;
  }
}

std::u16string hwp5TextUnits(const std::string& data) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string out(data.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(hwp5U16(data, 2 * i));
  return out;
}

std::string hwp5TextBytes(const std::u16string& units) {
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) hwp5Put16(out, 2 * i, units[i]);
  return out;
}

}  // namespace kestrowan::hwp
