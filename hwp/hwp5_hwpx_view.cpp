#include "hwp/hwp5_hwpx_view.h"

#include <utf8.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "hwp/hwp5_paragraph.h"

namespace kestrowan::hwp {
namespace {

// Tables inside tables deeper than this are left out; no real form nests so far.
constexpr int kMaxTableDepth = 16;
constexpr const char* kAlign[] = {"JUSTIFY", "LEFT", "RIGHT", "CENTER", "DISTRIBUTE", "DISTRIBUTE_SPACE"};
constexpr const char* kGutter[] = {"LEFT_ONLY", "LEFT_RIGHT", "TOP_BOTTOM"};
constexpr const char* kCaptionSide[] = {"LEFT", "RIGHT", "TOP", "BOTTOM"};
constexpr const char* kAutoNumKind[] = {"PAGE", "FOOTNOTE", "ENDNOTE", "PICTURE", "TABLE", "EQUATION"};
constexpr const char* kNumberShape[] = {"DIGIT", "CIRCLED_DIGIT", "ROMAN_CAPITAL", "ROMAN_SMALL", "LATIN_CAPITAL", "LATIN_SMALL",
                                        "CIRCLED_LATIN_CAPITAL", "CIRCLED_LATIN_SMALL", "HANGUL_SYLLABLE",
                                        "CIRCLED_HANGUL_SYLLABLE", "HANGUL_JAMO", "CIRCLED_HANGUL_JAMO", "HANGUL_PHONETIC",
                                        "IDEOGRAPH", "CIRCLED_IDEOGRAPH", "DECAGON_CIRCLE", "DECAGON_CIRCLE_HANJA"};

using Records = std::vector<Hwp5Record>;

void escapeInto(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    default: break;
  }
  // Code points XML cannot carry are dropped.
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) return;
  utf8::append(c, std::back_inserter(out));
}

// A text of a record: its length in units, then the units; `at` moves past it. Escaped for XML.
std::string lengthPrefixed(const std::string& d, size_t& at) {
  const size_t length = std::min<size_t>(hwp5U16(d, at), d.size() < at + 2 ? 0 : (d.size() - at - 2) / 2);
  std::string out;
  for (size_t k = 0; k < length; ++k) escapeInto(out, hwp5U16(d, at + 2 + 2 * k));
  at += 2 + 2 * length;
  return out;
}

std::string attr(const char* name, long long value) { return std::string(" ") + name + "=\"" + std::to_string(value) + "\""; }

class SectionWriter {
 public:
  explicit SectionWriter(const Records& r) : r_(r) {}

  void paragraph(size_t h, int depth, std::string& out) {
    const Hwp5Paragraph p = hwp5Paragraph(r_, h);
    const std::string& head = r_[h].data;
    const bool page_break = head.size() > 11 && (static_cast<unsigned char>(head[11]) & 0x05);
    out += "<hp:p" + attr("paraPrIDRef", hwp5U16(head, 8)) + attr("styleIDRef", head.size() > 10 ? static_cast<unsigned char>(head[10]) : 0) +
           " pageBreak=\"" + (page_break ? "1" : "0") + "\">";
    const std::u16string units = p.text == kHwp5None ? std::u16string() : hwp5TextUnits(r_[p.text].data);
    std::vector<std::pair<uint32_t, uint32_t>> shapes;
    if (p.char_shape != kHwp5None)
      for (size_t at = 0; at + 8 <= r_[p.char_shape].data.size(); at += 8)
        shapes.push_back({hwp5U32(r_[p.char_shape].data, at), hwp5U32(r_[p.char_shape].data, at + 4)});
    if (shapes.empty()) shapes.push_back({0, 0});

    size_t next_shape = 0, control = 0;
    bool in_t = false;
    auto openRun = [&](uint32_t shape) {
      out += "<hp:run" + attr("charPrIDRef", shape) + ">";
    };
    auto closeT = [&] {
      if (in_t) out += "</hp:t>";
      in_t = false;
    };
    auto openT = [&] {
      if (!in_t) out += "<hp:t>";
      in_t = true;
    };
    openRun(shapes[0].second);
    next_shape = 1;
    for (size_t i = 0; i < units.size();) {
      while (next_shape < shapes.size() && shapes[next_shape].first <= i) {
        closeT();
        out += "</hp:run>";
        openRun(shapes[next_shape++].second);
      }
      const char16_t c = units[i];
      const size_t width = hwp5UnitWidth(c);
      if (c == kHwp5ParaEnd) break;
      if (c >= 32) {
        openT();
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
          cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
          ++i;
        }
        escapeInto(out, cp);
      } else if (c == kHwp5Tab) {
        openT();
        out += "<hp:tab/>";
      } else if (c == kHwp5LineBreak) {
        openT();
        out += "<hp:lineBreak/>";
      } else if (c == 24) {
        openT();
        out += '-';
      } else if (c == 30 || c == 31) {
        // The bound and the fixed-width space, as HWPX writes them, so both formats share one rule.
        openT();
        out += c == 30 ? "<hp:nbSpace/>" : "<hp:fwSpace/>";
      } else if (hwp5IsExtendedControl(c)) {
        if (control < p.controls.size()) {
          closeT();
          controlXml(p.controls[control], depth, out);
        }
        ++control;
      }
      i += width;
    }
    closeT();
    out += "</hp:run></hp:p>";
  }

 private:
  void controlXml(size_t ctrl, int depth, std::string& out) {
    const uint32_t id = hwp5U32(r_[ctrl].data, 0);
    const size_t end = hwp5SubtreeEnd(r_, ctrl);
    if (id == hwp5CtrlId("secd")) {
      for (size_t i = ctrl + 1; i < end; ++i)
        if (r_[i].tag == hwp5tag::kPageDef) {
          pageDef(r_[i].data, r_[ctrl].data, out);
          break;
        }
    } else if (id == hwp5CtrlId("tdut")) {
      // Ruby: its main text, then the reading above it.
      size_t at = 4;
      const std::string main = lengthPrefixed(r_[ctrl].data, at), reading = lengthPrefixed(r_[ctrl].data, at);
      out += "<hp:dutmal><hp:mainText>" + main + "</hp:mainText><hp:subText>" + reading + "</hp:subText></hp:dutmal>";
    } else if (id == hwp5CtrlId("atno")) {
      autoNumber(r_[ctrl].data, out);
    } else if (id == hwp5CtrlId("tbl ") && depth < kMaxTableDepth) {
      table(ctrl, end, depth, out);
    } else if (id == hwp5CtrlId("eqed")) {
      equation(ctrl, end, out);
    } else if (depth < kMaxTableDepth) {
      lists(ctrl, end, depth, out);
    }
  }

  // The equation's script, which the text and the Markdown carry at its place.
  void equation(size_t ctrl, size_t end, std::string& out) {
    for (size_t i = ctrl + 1; i < end; ++i) {
      if (r_[i].tag != hwp5tag::kEqEdit || r_[i].level != r_[ctrl].level + 1) continue;
      const std::string& d = r_[i].data;
      const size_t length = std::min<size_t>(hwp5U16(d, 4), d.size() < 6 ? 0 : (d.size() - 6) / 2);
      out += "<hp:equation><hp:script>";
      for (size_t k = 0; k < length; ++k) {
        char32_t c = hwp5U16(d, 6 + 2 * k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < length) {
          const char32_t low = hwp5U16(d, 8 + 2 * k);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++k;
          }
        }
        escapeInto(out, c < 0x20 ? U' ' : c);
      }
      out += "</hp:script></hp:equation>";
      return;
    }
  }

  // Headers, footers, notes and text boxes: their paragraphs, each list after its header, kept in
  // the model as HWPX keeps them (text export reads them; the page layout leaves them out).
  void lists(size_t ctrl, size_t end, int depth, std::string& out) {
    std::string inner;
    for (size_t i = ctrl + 1; i < end; ++i) {
      if (r_[i].tag != hwp5tag::kListHeader) continue;
      const uint16_t level = r_[i].level;
      size_t k = i + 1;
      for (; k < end && r_[k].level >= level; ++k) {
        if (r_[k].level != level) continue;
        if (r_[k].tag != hwp5tag::kParaHeader) break;
        paragraph(k, depth + 1, inner);
      }
      i = k - 1;
    }
    if (!inner.empty()) out += "<hp:ctrl><hp:subList>" + inner + "</hp:subList></hp:ctrl>";
  }

  // An automatic number: its kind in the low bits of the properties, then the number's shape.
  static void autoNumber(const std::string& d, std::string& out) {
    const uint32_t props = hwp5U32(d, 4);
    const uint32_t kind = props & 0xF, shape = props >> 4 & 0xFF;
    if (kind >= std::size(kAutoNumKind)) return;
    out += std::string("<hp:ctrl><hp:autoNum numType=\"") + kAutoNumKind[kind] + "\"><hp:autoNumFormat type=\"" +
           kNumberShape[shape < std::size(kNumberShape) ? shape : 0] + "\"/></hp:autoNum></hp:ctrl>";
  }

  static void pageDef(const std::string& d, const std::string& section, std::string& out) {
    const uint32_t props = hwp5U32(d, 36);
    out += "<hp:secPr" + attr("outlineShapeIDRef", hwp5U16(section, 18)) + "><hp:pagePr landscape=\"" + (props & 1 ? "NARROWLY" : "WIDELY") + "\"" +
           attr("width", hwp5U32(d, 0)) + attr("height", hwp5U32(d, 4)) + " gutterType=\"" + kGutter[std::min(2u, props >> 1 & 3)] +
           "\"><hp:margin" + attr("header", hwp5U32(d, 24)) + attr("footer", hwp5U32(d, 28)) + attr("gutter", hwp5U32(d, 32)) +
           attr("left", hwp5U32(d, 8)) + attr("right", hwp5U32(d, 12)) + attr("top", hwp5U32(d, 16)) +
           attr("bottom", hwp5U32(d, 20)) + "/></hp:pagePr><hp:startNum" + attr("page", hwp5U16(section, 20)) +
           attr("pic", hwp5U16(section, 22)) + attr("tbl", hwp5U16(section, 24)) + attr("equation", hwp5U16(section, 26)) +
           "/></hp:secPr>";
  }

  void table(size_t ctrl, size_t end, int depth, std::string& out) {
    const uint16_t level = r_[ctrl].level + 1;
    int rows = 0, cols = 0;
    bool table_seen = false;
    std::string caption;
    std::map<int, std::string> by_row;
    for (size_t i = ctrl + 1; i < end; ++i) {
      const Hwp5Record& rec = r_[i];
      if (rec.level != level) continue;
      if (rec.tag == hwp5tag::kTable) {
        rows = hwp5U16(rec.data, 4);
        cols = hwp5U16(rec.data, 6);
        table_seen = true;
        continue;
      }
      if (rec.tag != hwp5tag::kListHeader) continue;
      if (!table_seen) {
        // The caption's list comes before the table record; its side is in its first property.
        caption = std::string("<hp:caption side=\"") + kCaptionSide[hwp5U32(rec.data, 8) & 3] + "\"><hp:subList>";
        size_t k = i + 1;
        for (; k < end && r_[k].level >= level; ++k) {
          if (r_[k].level != level) continue;
          if (r_[k].tag != hwp5tag::kParaHeader) break;
          paragraph(k, depth + 1, caption);
        }
        caption += "</hp:subList></hp:caption>";
        i = k - 1;
        continue;
      }
      const std::string& d = rec.data;
      std::string cell = "<hp:tc><hp:subList>";
      size_t k = i + 1;
      for (; k < end && !(r_[k].level == level && r_[k].tag == hwp5tag::kListHeader); ++k)
        if (r_[k].level == level && r_[k].tag == hwp5tag::kParaHeader) paragraph(k, depth + 1, cell);
      const int row = hwp5U16(d, 10);
      cell += "</hp:subList><hp:cellAddr" + attr("colAddr", hwp5U16(d, 8)) + attr("rowAddr", row) + "/><hp:cellSpan" +
              attr("colSpan", hwp5U16(d, 12)) + attr("rowSpan", hwp5U16(d, 14)) + "/><hp:cellSz" +
              attr("width", hwp5U32(d, 16)) + attr("height", hwp5U32(d, 20)) + "/></hp:tc>";
      by_row[row] += cell;
      i = k - 1;
    }
    out += "<hp:tbl" + attr("rowCnt", rows) + attr("colCnt", cols) + ">" + caption;
    for (const auto& [row, cells] : by_row) out += "<hp:tr>" + cells + "</hp:tr>";
    out += "</hp:tbl>";
  }

  const Records& r_;
};

// A numbering: per level the head's properties (the number's shape in bits 5 to 8), its format
// ("^1."), for seven levels; then the numbering's start and, in later versions, each level's;
// later still levels 8 to 10 the same way, with their starts after them. A record without the
// levels' starts leaves them to the numbering's own start (see HwpxAutoNumbers); a level the
// record does not hold has no format, so it shows no mark.
std::string numbering(const std::string& d, int id) {
  constexpr int kFirstLevels = 7, kLevels = 10;
  std::string heads[kLevels];
  uint32_t shapes[kLevels] = {};
  std::optional<uint32_t> starts[kLevels];
  size_t at = 0;
  const auto readHeads = [&](int from, int to) {
    for (int level = from; level < to && at + 14 <= d.size(); ++level) {
      shapes[level] = hwp5U32(d, at) >> 5 & 0xF;
      at += 12;
      heads[level] = lengthPrefixed(d, at);
    }
  };
  const auto readStarts = [&](int from, int to) {
    if (d.size() < at + 4 * static_cast<size_t>(to - from)) return;
    for (int level = from; level < to; ++level, at += 4) starts[level] = hwp5U32(d, at);
  };
  readHeads(0, kFirstLevels);
  const uint16_t start = hwp5U16(d, at);
  at += 2;
  readStarts(0, kFirstLevels);
  if (starts[0]) {
    readHeads(kFirstLevels, kLevels);
    readStarts(kFirstLevels, kLevels);
  }
  std::string out = "<hh:numbering" + attr("id", id) + attr("start", start) + ">";
  for (int level = 0; level < kLevels; ++level) {
    out += "<hh:paraHead" + (starts[level] ? attr("start", *starts[level]) : std::string()) + attr("level", level + 1) +
           " numFormat=\"" + kNumberShape[shapes[level] < std::size(kNumberShape) ? shapes[level] : 0] + "\">" + heads[level] +
           "</hh:paraHead>";
  }
  return out + "</hh:numbering>";
}

// The head's level: three bits of the first properties reach level 7; later records hold the
// whole level (0 to 9) in a field of their own.
uint32_t headLevel(const std::string& shape) {
  if (shape.size() >= 58) return std::min<uint32_t>(hwp5U32(shape, 54), 9);
  return hwp5U32(shape, 0) >> 25 & 7;
}

std::string headerXml(const Records& info) {
  std::string chars, paras, begin, styles, numberings, bullets;
  int char_id = 0, para_id = 0, style_id = 0, numbering_id = 0, bullet_id = 0;
  for (const Hwp5Record& r : info) {
    if (r.tag == hwp5tag::kDocumentProperties) {
      // The section count, then the document's start numbers.
      begin = "<hh:beginNum" + attr("page", hwp5U16(r.data, 2)) + attr("footnote", hwp5U16(r.data, 4)) +
              attr("endnote", hwp5U16(r.data, 6)) + attr("pic", hwp5U16(r.data, 8)) + attr("tbl", hwp5U16(r.data, 10)) +
              attr("equation", hwp5U16(r.data, 12)) + "/>";
    } else if (r.tag == hwp5tag::kNumbering) {
      // Numberings and bullets are counted from 1, as the word processor's own files use them: a
      // file of three numberings has a paragraph shape of numbering 3, and every file's section
      // takes its outline from numbering 1 where the file holds only one.
      numberings += numbering(r.data, ++numbering_id);
    } else if (r.tag == hwp5tag::kBullet) {
      // The head's properties, then the bullet character.
      std::string bullet;
      if (r.data.size() >= 14) escapeInto(bullet, hwp5U16(r.data, 12));
      bullets += "<hh:bullet" + attr("id", ++bullet_id) + " char=\"" + bullet + "\"/>";
    } else if (r.tag == hwp5tag::kStyle) {
      // Its local and English names, then its kind, next style, language and shapes.
      size_t at = 0;
      const std::string name = lengthPrefixed(r.data, at), eng = lengthPrefixed(r.data, at);
      styles += "<hh:style" + attr("id", style_id++) + " type=\"PARA\" name=\"" + name + "\" engName=\"" + eng + "\"" +
                attr("paraPrIDRef", hwp5U16(r.data, at + 4)) + attr("charPrIDRef", hwp5U16(r.data, at + 6)) + "/>";
    } else if (r.tag == hwp5tag::kCharShape) {
      const uint32_t props = hwp5U32(r.data, 46);
      chars += "<hh:charPr" + attr("id", char_id++) + attr("height", static_cast<int32_t>(hwp5U32(r.data, 42))) + ">";
      if (props & 1) chars += "<hh:italic/>";
      if (props & 2) chars += "<hh:bold/>";
      chars += "</hh:charPr>";
    } else if (r.tag == hwp5tag::kParaShape) {
      const uint32_t props = hwp5U32(r.data, 0);
      const bool recent = r.data.size() >= 54;
      const uint32_t type = recent ? hwp5U32(r.data, 46) & 0x1F : props & 3;
      const int32_t spacing = static_cast<int32_t>(hwp5U32(r.data, recent ? 50 : 24));
      paras += "<hh:paraPr" + attr("id", para_id++) + "><hh:align horizontal=\"" + kAlign[std::min(5u, props >> 2 & 7)] + "\"/>";
      // The paragraph's head: outline, number or bullet, its level and its numbering or bullet.
      static constexpr const char* kHead[] = {"NONE", "OUTLINE", "NUMBER", "BULLET"};
      paras += std::string("<hh:heading type=\"") + kHead[props >> 23 & 3] + "\"" + attr("idRef", hwp5U16(r.data, 30)) +
               attr("level", headLevel(r.data)) + "/>";
      // The margins and the first line's indent, stored in halves of the model's unit.
      const auto half = [&](size_t at) { return attr("value", static_cast<int32_t>(hwp5U32(r.data, at)) / 2); };
      paras += "<hh:margin><hc:intent" + half(12) + "/><hc:left" + half(4) + "/><hc:right" + half(8) + "/></hh:margin>";
      if (type == 0) paras += "<hh:lineSpacing type=\"PERCENT\"" + attr("value", spacing) + "/>";
      paras += "</hh:paraPr>";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hh:head xmlns:hh=\"http://www.hancom.co.kr/hwpml/2011/head\" "
         "xmlns:hc=\"http://www.hancom.co.kr/hwpml/2011/core\">" + begin + "<hh:refList>"
         "<hh:charProperties>" + chars + "</hh:charProperties><hh:numberings>" + numberings + "</hh:numberings><hh:bullets>" +
         bullets + "</hh:bullets><hh:paraProperties>" + paras +
         "</hh:paraProperties><hh:styles>" + styles + "</hh:styles></hh:refList></hh:head>";
}

// An archive of stored entries: nothing to gain from packing what is unpacked right away.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string locals, central;
  auto le16 = [](std::string& s, uint32_t v) { s += static_cast<char>(v); s += static_cast<char>(v >> 8); };
  auto le32 = [&](std::string& s, uint32_t v) { le16(s, v & 0xFFFF); le16(s, v >> 16); };
  for (const auto& [name, data] : entries) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const uint32_t offset = static_cast<uint32_t>(locals.size());
    std::string common;
    le16(common, 0x0800);  // names in UTF-8
    le16(common, 0);       // stored
    le32(common, 0);       // time and date
    le32(common, crc);
    le32(common, static_cast<uint32_t>(data.size()));
    le32(common, static_cast<uint32_t>(data.size()));
    le16(common, static_cast<uint32_t>(name.size()));
    le16(common, 0);
    le32(locals, 0x04034b50);
    le16(locals, 20);
    locals += common + name + data;
    le32(central, 0x02014b50);
    le16(central, 20);
    le16(central, 20);
    central += common;
    le16(central, 0);
    le16(central, 0);
    le16(central, 0);
    le32(central, 0);
    le32(central, offset);
    central += name;
  }
  std::string end;
  le32(end, 0x06054b50);
  le32(end, 0);
  le16(end, static_cast<uint32_t>(entries.size()));
  le16(end, static_cast<uint32_t>(entries.size()));
  le32(end, static_cast<uint32_t>(central.size()));
  le32(end, static_cast<uint32_t>(locals.size()));
  le16(end, 0);
  return locals + central + end;
}

}  // namespace

std::string hwp5EmptyHwpx() {
  return storedZip({{"mimetype", "application/hwp+zip"},
                    {"Contents/section0.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"http://www.hancom.co.kr/hwpml/2011/section\" "
                     "xmlns:hp=\"http://www.hancom.co.kr/hwpml/2011/paragraph\"><hp:p/></hs:sec>"}});
}

std::string hwp5ToHwpx(const Hwp5Document& doc, DocumentBudget* budget, size_t part_bytes) {
  std::vector<std::pair<std::string, std::string>> entries{{"mimetype", "application/hwp+zip"},
                                                           {"Contents/header.xml", headerXml(doc.docInfo())}};
  for (size_t s = 0; s < doc.sectionCount(); ++s) {
    const Records& r = doc.section(s);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"http://www.hancom.co.kr/hwpml/2011/section\" "
        "xmlns:hp=\"http://www.hancom.co.kr/hwpml/2011/paragraph\">";
    SectionWriter writer(r);
    size_t charged = xml.size();
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i].level != 0 || r[i].tag != hwp5tag::kParaHeader) continue;
      writer.paragraph(i, 0, xml);
      // The view is held twice (its part and the archive around it) until it is parsed.
      if (xml.size() > part_bytes || !chargeBudget(budget, 2 * (xml.size() - charged), "view")) return "";
      charged = xml.size();
    }
    xml += "</hs:sec>";
    entries.push_back({"Contents/section" + std::to_string(s) + ".xml", std::move(xml)});
  }
  return storedZip(entries);
}

}  // namespace kestrowan::hwp
