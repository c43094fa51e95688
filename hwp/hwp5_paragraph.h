#pragma once
// A paragraph of a record stream: its header, the text, character-shape, line and range records
// that belong to it, the controls its text refers to, and the text itself as the format's
// 16-bit units, where every control but the one-unit ones takes eight.
#include <cstddef>
#include <string>
#include <vector>

#include "hwp/hwp5_records.h"

namespace kestrowan::hwp {

inline constexpr size_t kHwp5None = static_cast<size_t>(-1);

struct Hwp5Paragraph {
  size_t header = kHwp5None;
  size_t text = kHwp5None, char_shape = kHwp5None, line_seg = kHwp5None, range_tag = kHwp5None;
  std::vector<size_t> controls;  // CTRL_HEADER records, in the order the text refers to them
  size_t end = 0;                // one past the paragraph's last record
};

// The paragraph whose header is records[header].
Hwp5Paragraph hwp5Paragraph(const std::vector<Hwp5Record>& records, size_t header);
// The records below records[at] (a control's or a list's), up to the next one at its level or above.
size_t hwp5SubtreeEnd(const std::vector<Hwp5Record>& records, size_t at);

// Units a character code takes in the text: 1 for characters and one-unit controls, else 8.
size_t hwp5UnitWidth(char16_t c);
// Controls that own a CTRL_HEADER record (sections, tables, fields, notes, ...).
bool hwp5IsExtendedControl(char16_t c);
std::u16string hwp5TextUnits(const std::string& data);
std::string hwp5TextBytes(const std::u16string& units);

inline constexpr char16_t kHwp5SectionDef = 2, kHwp5FieldBegin = 3, kHwp5FieldEnd = 4, kHwp5Tab = 9,
                          kHwp5LineBreak = 10, kHwp5Object = 11, kHwp5ParaEnd = 13;

}  // namespace kestrowan::hwp
