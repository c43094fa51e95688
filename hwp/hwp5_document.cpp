#include "hwp/hwp5_document.h"

#include <utf8.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "base/utf8_text.h"
#include "hwp/hwp5_paragraph.h"
#include "hwp/hwp5_parameter_set.h"

namespace kestrowan::hwp {
namespace {

constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kHwpSignature = "HWP Document File";
constexpr uint32_t kCompressed = 1u << 0, kPassword = 1u << 1, kDistribution = 1u << 2, kDrm = 1u << 4,
                   kCertificateDrm = 1u << 8;
constexpr std::string_view kSectionPrefix = "BodyText/Section";
constexpr uint32_t kCountMask = 0x7FFFFFFF;

std::u16string utf16(const std::string& text) {
  const std::string valid = base::toValidUtf8(text);
  std::u16string out;
  utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(out));
  return out;
}

std::string utf8Of(const std::u16string& units) {
  std::string out;
  std::u16string clean;
  // Lone surrogates would stop the converter; they become replacement characters.
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      clean += c;
      clean += units[++i];
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      clean += u'\uFFFD';
    } else {
      clean += c;
    }
  }
  utf8::utf16to8(clean.begin(), clean.end(), std::back_inserter(out));
  return out;
}

char16_t fold(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

// The replacement as text units: line breaks inside the paragraph, tabs as tab controls, other
// control characters dropped.
std::u16string replacementUnits(const std::string& text) {
  std::u16string out;
  const std::u16string in = utf16(text);
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'\r') {
      if (i + 1 < in.size() && in[i + 1] == u'\n') ++i;
      out += kHwp5LineBreak;
    } else if (c == u'\n') {
      out += kHwp5LineBreak;
    } else if (c == u'\t') {
      out += std::u16string{kHwp5Tab, 0, 0, 0, 0, 0, 0, kHwp5Tab};
    } else if (c >= 32) {
      out += c;
    }
  }
  return out;
}

// Ranges of a paragraph's text units, in order and apart, each replaced by the same text; tells
// where a position lands afterwards. A position inside a replaced range moves to its end.
class Edits {
 public:
  Edits(std::vector<std::pair<size_t, size_t>> ranges, size_t length) : ranges_(std::move(ranges)), length_(length) {
    shift_.push_back(0);
    for (const auto& [from, to] : ranges_) shift_.push_back(shift_.back() + static_cast<long long>(length_) - static_cast<long long>(to - from));
  }
  uint32_t moved(uint32_t p) const {
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), p, [](uint32_t v, const auto& r) { return v <= r.first; });
    const size_t k = static_cast<size_t>(after - ranges_.begin());
    if (k > 0 && p < ranges_[k - 1].second)
      return static_cast<uint32_t>(static_cast<long long>(ranges_[k - 1].first) + shift_[k - 1] + static_cast<long long>(length_));
    return static_cast<uint32_t>(static_cast<long long>(p) + shift_[k]);
  }
  std::u16string apply(const std::u16string& units, const std::u16string& with) const {
    std::u16string out;
    size_t at = 0;
    for (const auto& [from, to] : ranges_) {
      out.append(units, at, from - at);
      out += with;
      at = to;
    }
    out.append(units, at, std::u16string::npos);
    return out;
  }

 private:
  std::vector<std::pair<size_t, size_t>> ranges_;
  size_t length_;
  std::vector<long long> shift_;
};

uint32_t controlId(const Hwp5Record& ctrl) { return hwp5U32(ctrl.data, 0); }

}  // namespace

bool Hwp5Document::looksLikeHwp5(const std::string& bytes) { return bytes.compare(0, kOleSignature.size(), kOleSignature) == 0; }

std::optional<Hwp5Document> Hwp5Document::fromBytes(const std::string& bytes, const Hwp5Limits& limits) {
  if (!looksLikeHwp5(bytes)) return std::nullopt;
  CompoundLimits file_limits;
  file_limits.file_bytes = limits.file_bytes;
  std::optional<CompoundFile> file = CompoundFile::fromBytes(bytes, file_limits);
  if (!file) return std::nullopt;
  const std::string* header = file->stream("FileHeader");
  if (!header || header->size() < 40 || header->compare(0, kHwpSignature.size(), kHwpSignature) != 0) return std::nullopt;
  const uint32_t version = hwp5U32(*header, 32), flags = hwp5U32(*header, 36);
  if ((version >> 24) != 5) return std::nullopt;
  // Locked documents hold their body encrypted: there is nothing to read without the key.
  if (flags & (kPassword | kDistribution | kDrm | kCertificateDrm)) return std::nullopt;

  Hwp5Document doc;
  doc.compressed_ = flags & kCompressed;
  size_t expanded = 0, records = 0;
  auto unpack = [&](const std::string& stream) -> std::optional<std::vector<Hwp5Record>> {
    std::optional<std::string> plain;
    if (doc.compressed_) plain = inflateRaw(stream, std::min(limits.expanded_bytes - expanded, limits.stream_bytes));
    else plain = stream;
    if (!plain) return std::nullopt;
    expanded += plain->size();
    if (expanded > limits.expanded_bytes || !chargeBudget(limits.budget.get(), plain->size(), "inflate")) return std::nullopt;
    auto parsed = parseHwp5Records(*plain, limits.records - records, limits.budget.get());
    if (parsed) records += parsed->size();
    return parsed;
  };
  const std::string* doc_info = file->stream("DocInfo");
  if (!doc_info) return std::nullopt;
  auto info = unpack(*doc_info);
  if (!info) return std::nullopt;
  doc.doc_info_ = std::move(*info);

  std::map<long, std::string> numbered;
  for (const std::string& path : file->streamPaths()) {
    if (path.rfind(kSectionPrefix, 0) != 0) continue;
    const std::string digits = path.substr(kSectionPrefix.size());
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    numbered.emplace(std::stol(digits), path);
  }
  if (numbered.empty() || numbered.size() > limits.sections) return std::nullopt;
  for (const auto& [number, path] : numbered) {
    auto recs = unpack(*file->stream(path));
    if (!recs) return std::nullopt;
    doc.sections_.push_back({path, std::move(*recs), false});
  }
  doc.file_ = std::move(*file);
  return doc;
}

std::string hwp5FieldName(const std::vector<Hwp5Record>& records, size_t ctrl) {
  const size_t end = hwp5SubtreeEnd(records, ctrl);
  for (size_t i = ctrl + 1; i < end; ++i) {
    if (records[i].tag != hwp5tag::kCtrlData || records[i].level != records[ctrl].level + 1) continue;
    const std::optional<std::u16string> name = hwp5ParameterSetString(records[i].data);
    return name ? utf8Of(*name) : std::string();
  }
  return {};
}

std::string hwp5CellName(const Hwp5Record& list_header) {
  // After the cell's properties: a mark byte, then the same parameter set as a field's.
  constexpr size_t kMark = 38;
  const std::string& d = list_header.data;
  if (d.size() <= kMark + 4 || d[kMark] == 0) return {};
  const std::optional<std::u16string> name = hwp5ParameterSetString(d, kMark + 1);
  return name ? utf8Of(*name) : std::string();
}

std::vector<size_t> hwp5NamedCells(const std::vector<Hwp5Record>& records) {
  // A cell is a list header below a table control, after the table record; the caption's list
  // comes before that record at the same level.
  std::vector<size_t> cells;
  std::vector<size_t> last(1, kHwp5None);
  std::vector<bool> table_seen(1, false);
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t level = records[i].level;
    if (last.size() <= level + 1) {
      last.resize(level + 2, kHwp5None);
      table_seen.resize(level + 2, false);
    }
    last[level] = i;
    table_seen[level + 1] = false;
    if (level == 0) continue;
    const size_t owner = last[level - 1];
    if (owner == kHwp5None || records[owner].tag != hwp5tag::kCtrlHeader || controlId(records[owner]) != hwp5CtrlId("tbl "))
      continue;
    if (records[i].tag == hwp5tag::kTable) table_seen[level] = true;
    else if (records[i].tag == hwp5tag::kListHeader && table_seen[level] && !hwp5CellName(records[i]).empty())
      cells.push_back(i);
  }
  return cells;
}

void Hwp5Document::editParagraph(Section& s, size_t header, std::vector<std::pair<size_t, size_t>> ranges,
                                 const std::u16string& with) {
  std::vector<Hwp5Record>& r = s.records;
  Hwp5Paragraph p = hwp5Paragraph(r, header);
  const Edits edits(std::move(ranges), with.size());
  const std::u16string units =
      edits.apply(p.text == kHwp5None ? std::u16string{kHwp5ParaEnd} : hwp5TextUnits(r[p.text].data), with);
  if (p.text == kHwp5None) {
    Hwp5Record text;
    text.tag = hwp5tag::kParaText;
    text.level = r[header].level + 1;
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(header + 1), std::move(text));
    p = hwp5Paragraph(r, header);
  }
  r[p.text].data = hwp5TextBytes(units);
  std::string& head = r[header].data;
  hwp5Put32(head, 0, (hwp5U32(head, 0) & ~kCountMask) | static_cast<uint32_t>(units.size()));

  if (p.char_shape != kHwp5None) {
    // Pairs of position and shape; of two shapes that land on one position the later one holds.
    std::string& d = r[p.char_shape].data;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t at = 0; at + 8 <= d.size(); at += 8) {
      const uint32_t pos = at == 0 ? 0 : edits.moved(hwp5U32(d, at));
      if (!pairs.empty() && pairs.back().first == pos) pairs.back().second = hwp5U32(d, at + 4);
      else pairs.push_back({pos, hwp5U32(d, at + 4)});
    }
    std::string out(pairs.size() * 8, '\0');
    for (size_t i = 0; i < pairs.size(); ++i) {
      hwp5Put32(out, 8 * i, pairs[i].first);
      hwp5Put32(out, 8 * i + 4, pairs[i].second);
    }
    d = out;
    hwp5Put16(head, 12, static_cast<uint16_t>(pairs.size()));
  }
  if (p.line_seg != kHwp5None) {
    // The word processor lays the lines out again; their starts only have to stay in the text.
    std::string& d = r[p.line_seg].data;
    for (size_t at = 36; at + 36 <= d.size(); at += 36)
      hwp5Put32(d, at, std::min<uint32_t>(edits.moved(hwp5U32(d, at)), static_cast<uint32_t>(units.size() - 1)));
  }
  if (p.range_tag != kHwp5None) {
    std::string& d = r[p.range_tag].data;
    for (size_t at = 0; at + 12 <= d.size(); at += 12) {
      hwp5Put32(d, at, edits.moved(hwp5U32(d, at)));
      hwp5Put32(d, at + 4, edits.moved(hwp5U32(d, at + 4)));
    }
  }
  s.dirty = true;
}

int Hwp5Document::editEveryParagraph(const RangeFinder& find, const std::u16string& with) {
  int count = 0;
  for (Section& s : sections_) {
    for (size_t h = 0; h < s.records.size(); ++h) {
      if (s.records[h].tag != hwp5tag::kParaHeader) continue;
      const Hwp5Paragraph p = hwp5Paragraph(s.records, h);
      if (p.text == kHwp5None) continue;
      std::vector<std::pair<size_t, size_t>> ranges = find(s.records, p, hwp5TextUnits(s.records[p.text].data));
      if (ranges.empty()) continue;
      count += static_cast<int>(ranges.size());
      editParagraph(s, h, std::move(ranges), with);
    }
  }
  return count;
}

int Hwp5Document::replaceAll(const std::string& find, const std::string& replacement, bool match_case) {
  std::u16string needle = utf16(find);
  if (needle.empty()) return 0;
  if (!match_case) std::transform(needle.begin(), needle.end(), needle.begin(), fold);
  return editEveryParagraph(
      [&](const std::vector<Hwp5Record>&, const Hwp5Paragraph&, const std::u16string& units) {
        // Only plain characters match: every unit of a control is a stop.
        std::u16string visible(units.size(), u'\uFFFF');
        for (size_t i = 0; i < units.size(); i += hwp5UnitWidth(units[i]))
          if (units[i] >= 32) visible[i] = match_case ? units[i] : fold(units[i]);
        std::vector<std::pair<size_t, size_t>> ranges;
        for (size_t at = visible.find(needle); at != std::u16string::npos; at = visible.find(needle, at + needle.size()))
          ranges.push_back({at, at + needle.size()});
        return ranges;
      },
      replacementUnits(replacement));
}

namespace {

// Where a field's text ends: the unit of its end mark from `from` on, fields inside it counted.
size_t fieldEnd(const std::u16string& units, size_t from, size_t& depth) {
  for (size_t k = from; k < units.size(); k += hwp5UnitWidth(units[k])) {
    if (units[k] == kHwp5FieldBegin) ++depth;
    else if (units[k] == kHwp5FieldEnd && depth-- == 0) return k;
  }
  return kHwp5None;
}

bool holdsExtendedControl(const std::u16string& units, size_t from, size_t to) {
  for (size_t k = from; k < to && k < units.size(); k += hwp5UnitWidth(units[k]))
    if (hwp5IsExtendedControl(units[k])) return true;
  return false;
}

}  // namespace

void Hwp5Document::joinSpanningFields(const std::string& name) {
  // Each join leaves the paragraph where it is with the next field's begin perhaps still in it,
  // so the walk stays on it until nothing more joins: one pass over the document.
  for (Section& s : sections_)
    for (size_t a = 0; a < s.records.size(); ++a)
      if (s.records[a].tag == hwp5tag::kParaHeader)
        while (joinFieldAt(s, a, name)) {
        }
}

bool Hwp5Document::joinFieldAt(Section& s, size_t a, const std::string& name) {
  std::vector<Hwp5Record>& r = s.records;
  const Hwp5Paragraph pa = hwp5Paragraph(r, a);
  if (pa.text == kHwp5None) return false;
  const std::u16string head = hwp5TextUnits(r[pa.text].data);
  size_t control = 0;
  for (size_t i = 0; i < head.size(); i += hwp5UnitWidth(head[i])) {
    if (!hwp5IsExtendedControl(head[i])) continue;
    const size_t ctrl = control < pa.controls.size() ? pa.controls[control] : kHwp5None;
    ++control;
    if (head[i] != kHwp5FieldBegin || ctrl == kHwp5None || (controlId(r[ctrl]) >> 24) != '%' ||
        hwp5FieldName(r, ctrl) != name)
      continue;
    size_t depth = 0;
    if (fieldEnd(head, i + 8, depth) != kHwp5None) continue;
    // The field runs on into the paragraphs that follow in the same list.
    size_t b = pa.end, end_at = kHwp5None;
    while (b < r.size() && r[b].tag == hwp5tag::kParaHeader && r[b].level == r[a].level) {
      const Hwp5Paragraph pb = hwp5Paragraph(r, b);
      if (pb.text != kHwp5None && (end_at = fieldEnd(hwp5TextUnits(r[pb.text].data), 0, depth)) != kHwp5None) break;
      b = pb.end;
    }
    if (end_at == kHwp5None || b >= r.size()) continue;
    const Hwp5Paragraph pb = hwp5Paragraph(r, b);
    const std::u16string tail = hwp5TextUnits(r[pb.text].data);
    // Controls inside the field's text in this paragraph would lose their place.
    if (holdsExtendedControl(head, i + 8, head.size())) continue;
    // The controls after the end mark come along with their units: their records follow the
    // joined paragraph's own, in order.
    std::vector<Hwp5Record> carried;
    size_t tail_control = 0;
    for (size_t k = 0; k < tail.size(); k += hwp5UnitWidth(tail[k])) {
      if (!hwp5IsExtendedControl(tail[k])) continue;
      const size_t ctrl = tail_control < pb.controls.size() ? pb.controls[tail_control] : kHwp5None;
      ++tail_control;
      if (k < end_at || ctrl == kHwp5None) continue;
      carried.insert(carried.end(), r.begin() + static_cast<std::ptrdiff_t>(ctrl),
                     r.begin() + static_cast<std::ptrdiff_t>(hwp5SubtreeEnd(r, ctrl)));
    }
    if (tail_control != pb.controls.size()) continue;
    // The character shapes from the end mark on, counted from the joined paragraph's start.
    std::vector<std::pair<uint32_t, uint32_t>> tail_shapes;
    if (pb.char_shape != kHwp5None) {
      const std::string& d = r[pb.char_shape].data;
      for (size_t at = 0; at + 8 <= d.size(); at += 8) {
        const uint32_t pos = hwp5U32(d, at), shape = hwp5U32(d, at + 4);
        if (pos <= end_at) tail_shapes.assign(1, {static_cast<uint32_t>(i + 8), shape});
        else tail_shapes.push_back({static_cast<uint32_t>(pos - end_at + i + 8), shape});
      }
    }
    const uint32_t tail_controls_mask = hwp5U32(r[b].data, 4);
    const uint32_t last_mark = hwp5U32(r[b].data, 0) & ~kCountMask;
    const size_t removed_from = pa.end, removed_to = pb.end;
    size_t removed = 0;
    for (size_t k = removed_from; k < removed_to; ++k)
      if (r[k].tag == hwp5tag::kParaHeader && r[k].level == r[a].level) ++removed;
    const std::u16string rest = tail.substr(end_at, tail.size() - end_at - 1);
    r.erase(r.begin() + static_cast<std::ptrdiff_t>(removed_from), r.begin() + static_cast<std::ptrdiff_t>(removed_to));
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(removed_from), carried.begin(), carried.end());
    hwp5Put32(r[a].data, 0, (hwp5U32(r[a].data, 0) & kCountMask) | last_mark);
    hwp5Put32(r[a].data, 4, hwp5U32(r[a].data, 4) | tail_controls_mask);
    // A cell's or a box's list counts its paragraphs.
    for (size_t k = a; k-- > 0 && r[k].level >= r[a].level;) {
      if (r[k].level != r[a].level || r[k].tag == hwp5tag::kParaHeader) continue;
      if (r[k].tag == hwp5tag::kListHeader)
        hwp5Put16(r[k].data, 0, static_cast<uint16_t>(std::max<int>(1, static_cast<int16_t>(hwp5U16(r[k].data, 0)) - static_cast<int>(removed))));
      break;
    }
    editParagraph(s, a, {{i + 8, head.size() - 1}}, rest);
    if (const Hwp5Paragraph joined = hwp5Paragraph(r, a); joined.char_shape != kHwp5None && !tail_shapes.empty()) {
      std::string& d = r[joined.char_shape].data;
      std::vector<std::pair<uint32_t, uint32_t>> pairs;
      for (size_t at = 0; at + 8 <= d.size(); at += 8)
        if (at == 0 || hwp5U32(d, at) < i + 8) pairs.push_back({at == 0 ? 0 : hwp5U32(d, at), hwp5U32(d, at + 4)});
      for (const auto& pair : tail_shapes) {
        if (!pairs.empty() && pairs.back().first == pair.first) pairs.back().second = pair.second;
        else pairs.push_back(pair);
      }
      std::string out(pairs.size() * 8, '\0');
      for (size_t k = 0; k < pairs.size(); ++k) {
        hwp5Put32(out, 8 * k, pairs[k].first);
        hwp5Put32(out, 8 * k + 4, pairs[k].second);
      }
      d = out;
      hwp5Put16(r[a].data, 12, static_cast<uint16_t>(pairs.size()));
    }
    return true;
  }
  return false;
}

namespace {

// The paragraphs of the list that begins at the list header `list`.
std::vector<size_t> listParagraphs(const std::vector<Hwp5Record>& r, size_t list) {
  std::vector<size_t> paragraphs;
  for (size_t at = list + 1; at < r.size() && r[at].level == r[list].level && r[at].tag == hwp5tag::kParaHeader;
       at = hwp5Paragraph(r, at).end)
    paragraphs.push_back(at);
  return paragraphs;
}

// The units of a paragraph's own text: characters, tabs and line breaks, not its controls.
std::vector<std::pair<size_t, size_t>> ownTextRanges(const std::u16string& units) {
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t i = 0; i < units.size();) {
    const char16_t c = units[i];
    const size_t width = hwp5UnitWidth(c);
    if (c >= 32 || c == kHwp5Tab || c == kHwp5LineBreak) {
      if (!ranges.empty() && ranges.back().second == i) ranges.back().second = i + width;
      else ranges.push_back({i, i + width});
    }
    i += width;
  }
  return ranges;
}

}  // namespace

bool Hwp5Document::putFieldText(const std::string& name, const std::string& text) {
  // A field whose text spans paragraphs becomes one paragraph first, as its new text is one.
  joinSpanningFields(name);
  auto fields = [&](const std::vector<Hwp5Record>& records, const Hwp5Paragraph& p, const std::u16string& units) {
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t control = 0, taken_until = 0;
    for (size_t i = 0; i < units.size(); i += hwp5UnitWidth(units[i])) {
      const char16_t c = units[i];
      if (!hwp5IsExtendedControl(c)) continue;
      const size_t ctrl = control < p.controls.size() ? p.controls[control] : kHwp5None;
      ++control;
      if (c != kHwp5FieldBegin || i < taken_until || ctrl == kHwp5None || (controlId(records[ctrl]) >> 24) != '%' ||
          hwp5FieldName(records, ctrl) != name)
        continue;
      // The field's text runs to its end mark; fields inside it are part of it.
      size_t depth = 0, end = kHwp5None;
      for (size_t k = i + 8; k < units.size(); k += hwp5UnitWidth(units[k])) {
        if (units[k] == kHwp5FieldBegin) {
          ++depth;
        } else if (units[k] == kHwp5FieldEnd && depth-- == 0) {
          end = k;
          break;
        }
      }
      if (end == kHwp5None) continue;
      ranges.push_back({std::min(i + 8, end), end});
      taken_until = end;
    }
    return ranges;
  };
  const std::u16string with = replacementUnits(text);
  const int fields_filled = editEveryParagraph(fields, with);
  return putCellText(name, with) + fields_filled > 0;
}

std::vector<std::string> Hwp5Document::fieldNames() const {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const Section& s : sections_) {
    const std::vector<size_t> cells = hwp5NamedCells(s.records);
    auto cell = cells.begin();
    for (size_t i = 0; i < s.records.size(); ++i) {
      const Hwp5Record& r = s.records[i];
      if (cell != cells.end() && *cell == i) {
        // A cell is offered only where the fill can write it.
        if (!listParagraphs(s.records, i).empty()) add(hwp5CellName(r));
        ++cell;
      }
      // Links carry names too, but nothing is ever typed into them.
      if (r.tag == hwp5tag::kCtrlHeader && (controlId(r) >> 24) == '%' && controlId(r) != hwp5CtrlId("%hlk"))
        add(hwp5FieldName(s.records, i));
    }
  }
  return names;
}

int Hwp5Document::putCellText(const std::string& name, const std::u16string& with) {
  int count = 0;
  for (Section& s : sections_) {
    std::vector<Hwp5Record>& r = s.records;
    const std::vector<size_t> cells = hwp5NamedCells(r);
    // From the last cell back, so that the edits do not move the cells still to do.
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
      const size_t list = *cell;
      if (hwp5CellName(r[list]) != name) continue;
      const std::vector<size_t> paragraphs = listParagraphs(r, list);
      if (paragraphs.empty()) continue;
      // Controls (a picture, a table, a field) stay with the paragraph that holds them, which
      // loses its own text; the first paragraph of text alone takes the new text and the others
      // go. Without one, the text follows the last control.
      const auto anchors = [&](size_t h) { return !hwp5Paragraph(r, h).controls.empty(); };
      const auto target = std::find_if_not(paragraphs.begin(), paragraphs.end(), anchors);
      const uint32_t last_mark = hwp5U32(r[paragraphs.back()].data, 0) & ~kCountMask;
      bool placed = false;
      // From the last paragraph back, so that each edit leaves the ones before it in place.
      for (auto it = paragraphs.rbegin(); it != paragraphs.rend(); ++it) {
        const size_t h = *it;
        const Hwp5Paragraph p = hwp5Paragraph(r, h);
        const std::u16string units = p.text == kHwp5None ? std::u16string{kHwp5ParaEnd} : hwp5TextUnits(r[p.text].data);
        if (!p.controls.empty()) {
          if (std::vector<std::pair<size_t, size_t>> own = ownTextRanges(units); !own.empty()) editParagraph(s, h, std::move(own), u"");
          if (target == paragraphs.end() && !placed) {
            const size_t length = hwp5Paragraph(r, h).text == kHwp5None ? 1 : hwp5TextUnits(r[hwp5Paragraph(r, h).text].data).size();
            editParagraph(s, h, {{length - 1, length - 1}}, with);
            placed = true;
          }
        } else if (it.base() - 1 == target) {
          editParagraph(s, h, {{0, units.size() > 0 ? units.size() - 1 : 0}}, with);
        } else {
          r.erase(r.begin() + static_cast<std::ptrdiff_t>(h), r.begin() + static_cast<std::ptrdiff_t>(p.end));
        }
      }
      // The last paragraph of the list carries the list's end mark; the list counts its paragraphs.
      const std::vector<size_t> kept = listParagraphs(r, list);
      hwp5Put32(r[kept.back()].data, 0, (hwp5U32(r[kept.back()].data, 0) & kCountMask) | last_mark);
      hwp5Put16(r[list].data, 0, static_cast<uint16_t>(kept.size()));
      ++count;
    }
  }
  return count;
}

void Hwp5Document::appendText(const std::string& text) {
  Section& s = sections_.back();
  size_t last = kHwp5None;
  for (size_t i = 0; i < s.records.size(); ++i)
    if (s.records[i].tag == hwp5tag::kParaHeader && s.records[i].level == 0) last = i;
  if (last == kHwp5None) return;
  const Hwp5Paragraph p = hwp5Paragraph(s.records, last);
  const size_t length = p.text == kHwp5None ? 1 : hwp5TextUnits(s.records[p.text].data).size();
  // Before the paragraph's end mark, which stays last.
  const size_t at = length > 0 ? length - 1 : 0;
  editParagraph(s, last, {{at, at}}, replacementUnits(text));
}

namespace {
size_t pageDefOf(const std::vector<Hwp5Record>& records) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].tag == hwp5tag::kPageDef) return i;
  return kHwp5None;
}
}  // namespace

std::optional<int> Hwp5Document::gutterType(size_t section) const {
  if (section >= sections_.size()) return std::nullopt;
  const size_t at = pageDefOf(sections_[section].records);
  if (at == kHwp5None || sections_[section].records[at].data.size() < 40) return std::nullopt;
  const int v = static_cast<int>(hwp5U32(sections_[section].records[at].data, 36) >> 1 & 3);
  return v <= 2 ? std::optional<int>(v) : std::nullopt;
}

void Hwp5Document::setGutterType(size_t section, int value) {
  if (section >= sections_.size() || value < 0 || value > 2 || gutterType(section) == value) return;
  Section& s = sections_[section];
  const size_t at = pageDefOf(s.records);
  if (at == kHwp5None || s.records[at].data.size() < 40) return;
  std::string& d = s.records[at].data;
  hwp5Put32(d, 36, (hwp5U32(d, 36) & ~6u) | static_cast<uint32_t>(value) << 1);
  s.dirty = true;
}

std::string Hwp5Document::toBytes() const {
  CompoundFile out = file_;
  for (const Section& s : sections_) {
    if (!s.dirty) continue;
    const std::string plain = encodeHwp5Records(s.records);
    out.setStream(s.path, compressed_ ? deflateRaw(plain) : plain);
  }
  return out.toBytes();
}

}  // namespace kestrowan::hwp
