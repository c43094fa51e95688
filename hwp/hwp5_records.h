#pragma once
// The record streams of a binary HWP document (DocInfo, BodyText/SectionN): a run of tagged
// records, each with its nesting level, and the raw deflate that packs a stream when the
// document says it is compressed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hwp/document_budget.h"

namespace kestrowan::hwp {

namespace hwp5tag {
inline constexpr uint16_t kDocumentProperties = 16, kIdMappings = 17, kCharShape = 21, kNumbering = 23, kBullet = 24,
                          kParaShape = 25, kStyle = 26;
inline constexpr uint16_t kParaHeader = 66, kParaText = 67, kParaCharShape = 68, kParaLineSeg = 69, kParaRangeTag = 70,
                          kCtrlHeader = 71, kListHeader = 72, kPageDef = 73, kTable = 77, kCtrlData = 87,
                          kEqEdit = 88;
}  // namespace hwp5tag

struct Hwp5Record {
  uint16_t tag = 0;
  uint16_t level = 0;
  std::string data;
  // Read with the long header form although short enough for the short one; kept so that
  // unchanged records are written back exactly as they came.
  bool long_header = false;
};

// nullopt when a record runs past the end, or when there are more records than `max_records`.
std::optional<std::vector<Hwp5Record>> parseHwp5Records(std::string_view stream, size_t max_records,
                                                        DocumentBudget* budget = nullptr);
std::string encodeHwp5Records(const std::vector<Hwp5Record>& records);

// Raw deflate (no zlib header), as the format packs its streams. Inflating stops with nullopt
// on damage or beyond `max_bytes`.
std::optional<std::string> inflateRaw(std::string_view packed, size_t max_bytes);
std::string deflateRaw(std::string_view data);

// Little-endian fields of a record's data; reads past the end give 0.
uint16_t hwp5U16(std::string_view data, size_t at);
uint32_t hwp5U32(std::string_view data, size_t at);
void hwp5Put16(std::string& data, size_t at, uint16_t value);
void hwp5Put32(std::string& data, size_t at, uint32_t value);

// A control id as the format spells it ("tbl ", "secd", "%clk").
constexpr uint32_t hwp5CtrlId(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 | static_cast<unsigned char>(s[1]) << 16 |
         static_cast<unsigned char>(s[2]) << 8 | static_cast<unsigned char>(s[3]);
}

}  // namespace kestrowan::hwp
