#include "hwp/hwpx_layout.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <utf8.h>
#include <string_view>
#include <vector>

#include "base/utf8_text.h"
#include "hwp/hwpx_auto_numbers.h"
#include "hwp/xml_names.h"
#include "hwp/xml_shape_text.h"

namespace kestrowan::hwp {
namespace {

// HWPX lengths are in 1/7200 inch; a point is 1/72 inch.
constexpr double kUnitsPerPoint = 100.0;
constexpr const char* kFontFamily = "Noto Sans CJK KR";
constexpr double kDefaultFontPt = 10.0;
constexpr double kDefaultLineSpacing = 1.6;
// A4 with the word processor's default margins.
constexpr double kA4Width = 59528 / kUnitsPerPoint, kA4Height = 84186 / kUnitsPerPoint;
constexpr double kDefaultSide = 8504 / kUnitsPerPoint, kDefaultTop = 5668 / kUnitsPerPoint,
                 kDefaultBottom = 4252 / kUnitsPerPoint, kDefaultHeaderFooter = 4252 / kUnitsPerPoint;
// Bounds that keep a hostile page size from asking for gigabytes of pixels.
constexpr double kMinPageSide = 72.0, kMaxPageSide = 2000.0, kMinBodyWidth = 36.0;
constexpr double kMaxParaMargin = kMaxPageSide, kMinTextWidth = 18.0;
constexpr double kCellPadX = 510 / kUnitsPerPoint, kCellPadY = 141 / kUnitsPerPoint;
constexpr double kRuleWidth = 0.5;
constexpr int kMaxTableSide = 500;
// Tables inside cells are laid out to this depth; the model's own nesting bound is far deeper.
constexpr int kMaxNestedTables = 40;
constexpr size_t kMaxPieceBytes = 16384;

template <typename T>
struct GObjectUnref {
  void operator()(T* p) const { g_object_unref(p); }
};
using FontMapPtr = std::unique_ptr<PangoFontMap, GObjectUnref<PangoFontMap>>;
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref<PangoContext>>;
using LayoutPtr = std::shared_ptr<PangoLayout>;
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

double number(const pugi::xml_node& n, const char* attribute, double fallback) {
  const pugi::xml_attribute a = n.attribute(attribute);
  if (!a) return fallback;
  char* end = nullptr;
  const double v = std::strtod(a.value(), &end);
  return end != a.value() && std::isfinite(v) ? v : fallback;
}

struct CharStyle {
  double size_pt = kDefaultFontPt;
  bool bold = false;
  bool italic = false;
};

struct ParaStyle {
  double line_spacing = kDefaultLineSpacing;
  PangoAlignment align = PANGO_ALIGN_LEFT;
  bool justify = false;
  // In points: the margins beside the paragraph, and its first line's indent (negative: the
  // lines after the first hang in by as much, so a number stands out at the margin).
  double left = 0, right = 0, indent = 0;
};

struct Styles {
  std::map<std::string, CharStyle> chars;
  std::map<std::string, ParaStyle> paras;
};

Styles readStyles(const pugi::xml_node& header) {
  Styles s;
  if (!header) return s;
  for (pugi::xpath_node x : header.select_nodes(".//*[local-name()='charPr']")) {
    const pugi::xml_node n = x.node();
    CharStyle c;
    const double height = number(n, "height", kDefaultFontPt * kUnitsPerPoint) / kUnitsPerPoint;
    c.size_pt = height >= 1 && height <= 400 ? height : kDefaultFontPt;
    c.bold = static_cast<bool>(childElement(n, "bold"));
    c.italic = static_cast<bool>(childElement(n, "italic"));
    s.chars[n.attribute("id").value()] = c;
  }
  for (pugi::xpath_node x : header.select_nodes(".//*[local-name()='paraPr']")) {
    const pugi::xml_node n = x.node();
    ParaStyle p;
    if (pugi::xml_node a = childElement(n, "align")) {
      const std::string_view h = a.attribute("horizontal").value();
      if (h == "CENTER") p.align = PANGO_ALIGN_CENTER;
      else if (h == "RIGHT") p.align = PANGO_ALIGN_RIGHT;
      p.justify = h == "JUSTIFY";
    }
    // The spacing may sit directly in the paragraph property or in its compatibility branches;
    // the first one found holds.
    if (pugi::xml_node ls = n.select_node(".//*[local-name()='lineSpacing']").node())
      if (std::string_view(ls.attribute("type").value()) == "PERCENT") {
        const double v = number(ls, "value", kDefaultLineSpacing * 100) / 100;
        if (v >= 0.5 && v <= 5) p.line_spacing = v;
      }
    if (pugi::xml_node m = n.select_node(".//*[local-name()='margin']").node()) {
      const auto len = [&](const char* side) {
        const double v = number(childElement(m, side), "value", 0) / kUnitsPerPoint;
        return std::clamp(v, -kMaxParaMargin, kMaxParaMargin);
      };
      p.left = std::max(0.0, len("left"));
      p.right = std::max(0.0, len("right"));
      p.indent = len("intent");
    }
    s.paras[n.attribute("id").value()] = p;
  }
  return s;
}

struct Span {
  size_t start = 0, end = 0;
  std::string char_pr;
};

struct Table;

struct Para {
  std::string text;
  std::vector<Span> spans;
  std::string para_pr;
  bool page_break = false;
  std::vector<Table> tables;
  size_t word_length = 0;  // characters since the last blank, while reading
};

struct Cell {
  int row = 0, col = 0, row_span = 1, col_span = 1;
  double width = 0, height = 0;  // points; 0 when not given
  std::vector<Para> paras;
};

struct Table {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;
  // The page has no text beside tables: a caption on the left goes above, one on the right below.
  std::vector<Para> caption;
  bool caption_above = false;
};

void readParagraph(const pugi::xml_node& p, Para& out, const HwpxAutoNumbers& numbers);

// The code point that ends at `end` of a valid UTF-8 text, or 0.
char32_t lastCodePoint(const std::string& text) {
  if (text.empty()) return 0;
  size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  auto it = text.begin() + static_cast<std::ptrdiff_t>(at);
  return utf8::next(it, text.end());
}

bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
// The word processor's own symbols live in the private-use areas, which no font here draws.
bool isPrivateUse(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; }
bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x2028 || c == 0x3000 || c == 0xA0; }

// Korean lines break between words, as the word processor breaks them, not between syllables:
// a word joiner goes between two characters of a word when either is a Hangul syllable. A word
// longer than the line still breaks inside. Past kMaxKeptWord characters a run without blanks is
// no word any more: from there it breaks anywhere, which keeps its layout linear in its length.
constexpr size_t kMaxKeptWord = 32;

void appendKeepingWords(std::string& out, size_t& word_length, std::string_view text) {
  char32_t previous = lastCodePoint(out);
  const std::string valid = base::toValidUtf8(text);
  for (auto it = valid.begin(); it != valid.end();) {
    const char32_t c = utf8::next(it, valid.end());
    if (isPrivateUse(c)) continue;
    if (isBlank(c)) {
      word_length = 0;
    } else if (++word_length <= kMaxKeptWord && previous && !isBlank(previous) &&
               (isHangulSyllable(previous) || isHangulSyllable(c))) {
      out += "\u2060";
    }
    utf8::append(c, std::back_inserter(out));
    previous = c;
  }
}

void appendText(Para& para, std::string_view text, const std::string& char_pr) {
  if (text.empty()) return;
  if (!para.spans.empty() && para.spans.back().char_pr == char_pr && para.spans.back().end == para.text.size()) {
    appendKeepingWords(para.text, para.word_length, text);
    para.spans.back().end = para.text.size();
    return;
  }
  const size_t start = para.text.size();
  appendKeepingWords(para.text, para.word_length, text);
  para.spans.push_back({start, para.text.size(), char_pr});
}

Table readTable(const pugi::xml_node& tbl, const HwpxAutoNumbers& numbers) {
  Table t;
  if (pugi::xml_node caption = childElement(tbl, "caption")) {
    const std::string_view side = caption.attribute("side").value();
    t.caption_above = side == "TOP" || side == "LEFT";
    for (pugi::xpath_node x : caption.select_nodes("./*[local-name()='subList']/*[local-name()='p']"))
      readParagraph(x.node(), t.caption.emplace_back(), numbers);
  }
  int r = 0;
  for (pugi::xml_node tr = tbl.first_child(); tr; tr = tr.next_sibling()) {
    if (tr.type() != pugi::node_element || localName(tr) != "tr") continue;
    int c = 0;
    for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling()) {
      if (tc.type() != pugi::node_element || localName(tc) != "tc") continue;
      Cell cell;
      pugi::xml_node addr = childElement(tc, "cellAddr"), span = childElement(tc, "cellSpan"), size = childElement(tc, "cellSz");
      cell.row = std::clamp(static_cast<int>(number(addr, "rowAddr", r)), 0, kMaxTableSide - 1);
      cell.col = std::clamp(static_cast<int>(number(addr, "colAddr", c)), 0, kMaxTableSide - 1);
      cell.row_span = std::clamp(static_cast<int>(number(span, "rowSpan", 1)), 1, kMaxTableSide - cell.row);
      cell.col_span = std::clamp(static_cast<int>(number(span, "colSpan", 1)), 1, kMaxTableSide - cell.col);
      cell.width = std::max(0.0, number(size, "width", 0) / kUnitsPerPoint);
      cell.height = std::max(0.0, number(size, "height", 0) / kUnitsPerPoint);
      if (pugi::xml_node list = childElement(tc, "subList"))
        for (pugi::xml_node p = list.first_child(); p; p = p.next_sibling())
          if (p.type() == pugi::node_element && localName(p) == "p") readParagraph(p, cell.paras.emplace_back(), numbers);
      c = cell.col + cell.col_span;
      t.rows = std::max(t.rows, cell.row + cell.row_span);
      t.cols = std::max(t.cols, cell.col + cell.col_span);
      t.cells.push_back(std::move(cell));
    }
    if (++r >= kMaxTableSide) break;
  }
  return t;
}

// The paragraph's own text and its tables. Nested paragraphs belong to text boxes and drawings,
// which are left out, so only table cells are followed into.
void readInline(const pugi::xml_node& node, Para& para, const std::string& char_pr, bool in_t, const HwpxAutoNumbers& numbers) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      if (in_t) appendText(para, c.value(), char_pr);
      continue;
    }
    if (c.type() != pugi::node_element) continue;
    const std::string_view ln = localName(c);
    if (ln == "p") continue;
    if (ln == "tbl") {
      para.tables.push_back(readTable(c, numbers));
    } else if (ln == "autoNum") {
      appendText(para, numbers.text(c), char_pr);
    } else if (ln == "dutmal") {
      appendText(para, rubyMainText(c), char_pr);
    } else if (ln == "run") {
      readInline(c, para, c.attribute("charPrIDRef").value(), false, numbers);
    } else if (ln == "t") {
      readInline(c, para, char_pr, true, numbers);
    } else if (in_t && ln == "tab") {
      appendText(para, "\t", char_pr);
    } else if (in_t && ln == "lineBreak") {
      appendText(para, "\u2028", char_pr);
    } else if (in_t && ln == "fwSpace") {
      // An en space: a fixed half-em wide that justification does not widen.
      appendText(para, "\u2002", char_pr);
    } else if (in_t && ln == "nbSpace") {
      appendText(para, spaceMarkText(c), char_pr);
    } else if (ln != "caption") {
      readInline(c, para, char_pr, in_t, numbers);
    }
  }
}

void readParagraph(const pugi::xml_node& p, Para& out, const HwpxAutoNumbers& numbers) {
  out.para_pr = p.attribute("paraPrIDRef").value();
  out.page_break = std::string_view(p.attribute("pageBreak").value()) == "1";
  if (const std::string head = numbers.paragraphHead(p); !head.empty()) {
    pugi::xml_node run = childElement(p, "run");
    appendText(out, head + ' ', run.attribute("charPrIDRef").value());
  }
  readInline(p, out, "", false, numbers);
}

struct PageSetup {
  double width = kA4Width, height = kA4Height;
  double left = kDefaultSide, right = kDefaultSide;
  double top = kDefaultTop + kDefaultHeaderFooter, bottom = kDefaultBottom + kDefaultHeaderFooter;
};

PageSetup readPageSetup(const pugi::xml_node& section) {
  PageSetup s;
  pugi::xml_node pr = section.select_node(".//*[local-name()='secPr']/*[local-name()='pagePr']").node();
  if (!pr) return s;
  s.width = std::clamp(number(pr, "width", kA4Width * kUnitsPerPoint) / kUnitsPerPoint, kMinPageSide, kMaxPageSide);
  s.height = std::clamp(number(pr, "height", kA4Height * kUnitsPerPoint) / kUnitsPerPoint, kMinPageSide, kMaxPageSide);
  // The paper keeps its upright size; "NARROWLY" turns it on its side.
  if (std::string_view(pr.attribute("landscape").value()) == "NARROWLY" && s.width < s.height) std::swap(s.width, s.height);
  if (pugi::xml_node m = childElement(pr, "margin")) {
    auto len = [&](const char* a, double fallback) { return std::max(0.0, number(m, a, fallback * kUnitsPerPoint) / kUnitsPerPoint); };
    s.left = len("left", kDefaultSide);
    s.right = len("right", kDefaultSide);
    s.top = len("top", kDefaultTop) + len("header", kDefaultHeaderFooter);
    s.bottom = len("bottom", kDefaultBottom) + len("footer", kDefaultHeaderFooter);
  }
  // Margins that leave no room fall back to ones that do.
  if (s.width - s.left - s.right < kMinBodyWidth) s.left = s.right = (s.width - kMinBodyWidth) / 2;
  if (s.height - s.top - s.bottom < kMinBodyWidth) s.top = s.bottom = (s.height - kMinBodyWidth) / 2;
  return s;
}

struct Op {
  LayoutPtr layout;  // a text line when set, else a ruled rectangle
  int line = 0;
  double x = 0, y = 0;  // the line's start on its baseline, or the rectangle's corner
  double w = 0, h = 0;
};

struct Page {
  double width = kA4Width, height = kA4Height;
  double body_bottom = kA4Height;
  std::vector<Op> ops;
};

class Flow {
 public:
  Flow(PangoContext* context, const Styles& styles) : context_(context), styles_(styles) {}

  void startSection(const PageSetup& setup) {
    setup_ = setup;
    newPage();
  }

  void paragraph(const Para& para) {
    if (para.page_break && !pageEmpty()) newPage();
    if (!para.text.empty() || para.tables.empty())
      for (const Para& piece : pieces(para)) placeLines(makeLines(piece, bodyWidth()), setup_.left);
    for (const Table& t : para.tables) table(t);
  }

  std::vector<Page> take() { return std::move(pages_); }

 private:
  // A paragraph of more than kMaxPieceBytes is laid out in pieces that follow each other, each
  // ending after a blank where it can: one pango layout of it would lose all but its first line.
  static std::vector<Para> pieces(const Para& para) {
    if (para.text.size() <= kMaxPieceBytes) return {para};
    std::vector<Para> out;
    for (size_t from = 0; from < para.text.size();) {
      size_t to = std::min(para.text.size(), from + kMaxPieceBytes);
      if (to < para.text.size()) {
        const size_t blank = para.text.rfind(' ', to - 1);
        if (blank != std::string::npos && blank > from + kMaxPieceBytes / 2) to = blank + 1;
        while (to > from + 1 && (static_cast<unsigned char>(para.text[to]) & 0xC0) == 0x80) --to;
      }
      Para piece;
      piece.para_pr = para.para_pr;
      piece.text = para.text.substr(from, to - from);
      for (const Span& span : para.spans)
        if (span.end > from && span.start < to)
          piece.spans.push_back({std::max(span.start, from) - from, std::min(span.end, to) - from, span.char_pr});
      out.push_back(std::move(piece));
      from = to;
    }
    return out;
  }

  double bodyWidth() const { return setup_.width - setup_.left - setup_.right; }
  double bodyBottom() const { return setup_.height - setup_.bottom; }
  bool pageEmpty() const { return y_ <= setup_.top; }
  Page& page() { return pages_.back(); }

  void newPage() {
    pages_.push_back({setup_.width, setup_.height, bodyBottom(), {}});
    y_ = setup_.top;
  }

  // A paragraph's lines, each advanced by the paragraph's line spacing of its character size
  // (the word processor's "160%" is 1.6 times the size), or by its own height when taller.
  // A table inside a cell gives lines without a layout: each is one page of the table, drawn by
  // `boxes[index]` from its top left.
  struct Lines {
    LayoutPtr layout;
    std::vector<std::vector<Op>> boxes;
    struct Line {
      int index;
      double x, ascent, height, pitch;
    };
    std::vector<Line> lines;
    double height = 0;
  };

  Lines makeLines(const Para& para, double width) const {
    const ParaStyle ps = paraStyle(para.para_pr);
    // Margins that leave the text too little room are left out.
    const bool margins = width - ps.left - ps.right - std::abs(ps.indent) >= kMinTextWidth;
    const double left = margins ? ps.left : 0;
    Lines out{makeLayout(para, margins ? width - ps.left - ps.right : width, margins ? ps.indent : 0), {}, {}, 0};
    const double pitch = ps.line_spacing *
                         charStyle(para.spans.empty() ? std::string() : para.spans.front().char_pr).size_pt;
    PangoLayoutIter* iter = pango_layout_get_iter(out.layout.get());
    int index = 0;
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double height = static_cast<double>(logical.height) / PANGO_SCALE;
      const double ascent = static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
      out.lines.push_back({index++, left + static_cast<double>(logical.x) / PANGO_SCALE, ascent, height, std::max(height, pitch)});
      out.height += out.lines.back().pitch;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return out;
  }

  LayoutPtr makeLayout(const Para& para, double width, double indent) const {
    LayoutPtr layout(pango_layout_new(context_), g_object_unref);
    const CharStyle base = charStyle(para.spans.empty() ? std::string() : para.spans.front().char_pr);
    PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
    pango_font_description_set_size(font, static_cast<int>(base.size_pt * PANGO_SCALE));
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_width(layout.get(), static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_indent(layout.get(), static_cast<int>(indent * PANGO_SCALE));
    const ParaStyle ps = paraStyle(para.para_pr);
    pango_layout_set_alignment(layout.get(), ps.align);
    pango_layout_set_justify(layout.get(), ps.justify);
    pango_layout_set_text(layout.get(), para.text.data(), static_cast<int>(para.text.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    for (const Span& s : para.spans) {
      const CharStyle c = charStyle(s.char_pr);
      auto add = [&](PangoAttribute* a) {
        a->start_index = static_cast<guint>(s.start);
        a->end_index = static_cast<guint>(s.end);
        pango_attr_list_insert(attrs, a);
      };
      add(pango_attr_size_new(static_cast<int>(c.size_pt * PANGO_SCALE)));
      if (c.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
      if (c.italic) add(pango_attr_style_new(PANGO_STYLE_ITALIC));
    }
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
    return layout;
  }

  CharStyle charStyle(const std::string& id) const {
    auto it = styles_.chars.find(id);
    return it == styles_.chars.end() ? CharStyle{} : it->second;
  }
  ParaStyle paraStyle(const std::string& id) const {
    auto it = styles_.paras.find(id);
    return it == styles_.paras.end() ? ParaStyle{} : it->second;
  }

  // Places the lines one below the other, starting a page when one no longer fits.
  void placeLines(const Lines& lines, double x) {
    for (const Lines::Line& line : lines.lines) {
      if (y_ + line.height > bodyBottom() && !pageEmpty()) newPage();
      page().ops.push_back({lines.layout, line.index, x + line.x, y_ + line.ascent, 0, 0});
      y_ += line.pitch;
    }
  }

  // The lines of a line or of a nested table, from its start at (x, y).
  void emit(const Lines& lines, const Lines::Line& line, double x, double y) {
    if (!lines.layout) {
      for (const Op& op : lines.boxes[line.index]) page().ops.push_back({op.layout, op.line, op.x + x, op.y + y, op.w, op.h});
      return;
    }
    page().ops.push_back({lines.layout, line.index, x + line.x, y + line.ascent, 0, 0});
  }

  // A table inside a cell, laid out within the cell's width on pages as tall as a cell on this
  // page can be; each of its pages is one line of the cell, so a long one goes on over pages.
  Lines nestedTable(const Table& t, double width, int depth) const {
    Flow inner(context_, styles_);
    PageSetup setup;
    setup.width = std::max(1.0, width);
    setup.height = std::max(kMinBodyWidth, bodyBottom() - setup_.top - 2 * kCellPadY);
    setup.left = setup.right = setup.top = setup.bottom = 0;
    inner.startSection(setup);
    inner.table(t, depth);
    Lines out;
    for (size_t i = 0; i < inner.pages_.size(); ++i) {
      const double height = i + 1 < inner.pages_.size() ? setup.height : inner.y_;
      out.boxes.push_back(std::move(inner.pages_[i].ops));
      out.lines.push_back({static_cast<int>(i), 0, 0, height, height});
      out.height += height;
    }
    return out;
  }

  void table(const Table& t, int depth = 0) {
    if (depth > kMaxNestedTables) return;
    if (t.caption_above) caption(t);
    grid(t, depth);
    if (!t.caption_above) caption(t);
  }

  void caption(const Table& t) {
    for (const Para& para : t.caption)
      for (const Para& piece : pieces(para)) placeLines(makeLines(piece, bodyWidth()), setup_.left);
  }

  void grid(const Table& t, int depth) {
    if (t.rows == 0 || t.cols == 0) return;
    const std::vector<double> widths = columnWidths(t);
    std::vector<double> col_x(t.cols + 1, setup_.left);
    for (int c = 0; c < t.cols; ++c) col_x[c + 1] = col_x[c] + widths[c];

    struct Placed {
      const Cell* cell;
      std::vector<Lines> paras;
      double content = 0;
    };
    std::vector<Placed> placed;
    std::vector<double> heights(t.rows, 0);
    for (const Cell& cell : t.cells) {
      Placed p{&cell, {}, 0};
      const double inner = col_x[cell.col + cell.col_span] - col_x[cell.col] - 2 * kCellPadX;
      for (const Para& para : cell.paras) {
        if (!para.text.empty() || para.tables.empty())
          for (const Para& piece : pieces(para)) {
            p.paras.push_back(makeLines(piece, inner));
            p.content += p.paras.back().height;
          }
        for (const Table& nested : para.tables) {
          p.paras.push_back(nestedTable(nested, inner, depth + 1));
          p.content += p.paras.back().height;
        }
      }
      p.content += 2 * kCellPadY;
      if (cell.row_span == 1) heights[cell.row] = std::max({heights[cell.row], p.content, cell.height});
      placed.push_back(std::move(p));
    }
    // A cell over several rows stretches its last row when the rows are too short for it.
    for (const Placed& p : placed) {
      const Cell& c = *p.cell;
      if (c.row_span == 1) continue;
      const double sum = spanHeight(c, heights);
      const double need = std::max(p.content, c.height);
      if (sum < need) heights[c.row + c.row_span - 1] += need - sum;
    }
    // Rows joined by a cell over several rows stay on one page together while they fit on one;
    // a band taller than the page continues on the next.
    std::vector<int> band_end(t.rows);
    for (int r = 0; r < t.rows; ++r) band_end[r] = r;
    for (const Cell& c : t.cells) band_end[c.row] = std::max(band_end[c.row], c.row + c.row_span - 1);
    for (int r = 0; r < t.rows;) {
      int end = r;
      for (int k = r; k <= end; ++k) end = std::max(end, band_end[k]);
      Band band{r, end, {}, {}, col_x};
      band.row_top.assign(static_cast<size_t>(end - r + 2), 0);
      for (int k = r; k <= end; ++k) band.row_top[k - r + 1] = band.row_top[k - r] + heights[k];
      for (const Placed& p : placed)
        if (p.cell->row >= r && p.cell->row <= end) band.members.push_back({p.cell, &p.paras});
      const double height = band.row_top.back();
      if (y_ + height > bodyBottom() && !pageEmpty()) newPage();
      if (y_ + height <= bodyBottom()) placeBand(band, heights);
      else splitBand(band, heights);
      r = end + 1;
    }
  }

  struct Band {
    int first, last;
    std::vector<double> row_top;  // from the band's top, one per row and the band's bottom
    struct Member {
      const Cell* cell;
      const std::vector<Lines>* paras;
    };
    std::vector<Member> members;
    const std::vector<double>& col_x;
  };

  static double spanHeight(const Cell& c, const std::vector<double>& heights) {
    double h = 0;
    for (int r = c.row; r < c.row + c.row_span; ++r) h += heights[r];
    return h;
  }

  void placeBand(const Band& band, const std::vector<double>& heights) {
    for (const Band::Member& m : band.members) {
      const Cell& c = *m.cell;
      const double x = band.col_x[c.col], y = y_ + band.row_top[c.row - band.first];
      page().ops.push_back({nullptr, 0, x, y, band.col_x[c.col + c.col_span] - x, spanHeight(c, heights)});
      double ty = y + kCellPadY;
      for (const Lines& lines : *m.paras)
        for (const Lines::Line& line : lines.lines) {
          emit(lines, line, x + kCellPadX, ty);
          ty += line.pitch;
        }
    }
    y_ += band.row_top.back();
  }

  // Cuts the band at each page's body bottom: every cell's lines go on in order on the next
  // page, a line never split, and each piece of a cell is ruled on the page it lies on.
  void splitBand(const Band& band, const std::vector<double>& heights) {
    struct Progress {
      const Cell* cell;
      double x, top, min_bottom;
      std::vector<std::pair<const Lines*, const Lines::Line*>> lines;
      std::vector<double> offsets;  // each line's top from the band's top
      size_t next = 0;
      double shift = 0, content_end = 0;
    };
    std::vector<Progress> cells;
    for (const Band::Member& m : band.members) {
      const Cell& c = *m.cell;
      Progress p{&c, band.col_x[c.col], band.row_top[c.row - band.first], 0, {}, {}, 0, 0, 0};
      p.min_bottom = p.top + spanHeight(c, heights);
      double o = p.top + kCellPadY;
      for (const Lines& lines : *m.paras)
        for (const Lines::Line& line : lines.lines) {
          p.lines.push_back({&lines, &line});
          p.offsets.push_back(o);
          o += line.pitch;
        }
      cells.push_back(std::move(p));
    }
    double seg_start = 0;
    while (true) {
      const double y0 = y_, seg_end = seg_start + (bodyBottom() - y0);
      const bool fresh = pageEmpty();
      bool done = true;
      for (Progress& p : cells) {
        for (; p.next < p.lines.size(); ++p.next) {
          const Lines::Line& line = *p.lines[p.next].second;
          const double o = p.offsets[p.next] + p.shift;
          // A line taller than a whole page is placed at its top all the same (and clipped).
          const bool at_top = fresh && o - seg_start <= kCellPadY + 1e-6;
          if (o + line.height > seg_end && !at_top) {
            p.shift += seg_end + kCellPadY - o;
            done = false;
            break;
          }
          emit(*p.lines[p.next].first, line, p.x + kCellPadX, y0 + (o - seg_start));
          p.content_end = o + line.pitch + kCellPadY;
        }
      }
      double band_bottom = 0;
      for (const Progress& p : cells) band_bottom = std::max({band_bottom, p.min_bottom, p.content_end});
      const double piece_end = done ? band_bottom : seg_end;
      for (const Progress& p : cells) {
        const double bottom = p.cell->row + p.cell->row_span - 1 == band.last ? band_bottom
                                                                                : std::max(p.min_bottom, p.content_end);
        const double from = std::max(p.top, seg_start), to = std::min(bottom, piece_end);
        if (to <= from) continue;
        const double w = band.col_x[p.cell->col + p.cell->col_span] - p.x;
        page().ops.push_back({nullptr, 0, p.x, y0 + (from - seg_start), w, to - from});
      }
      if (done) {
        y_ = y0 + (band_bottom - seg_start);
        return;
      }
      newPage();
      seg_start = seg_end;
    }
  }

  // Widths from cells one column wide, the rest shared out; the whole fits the body.
  std::vector<double> columnWidths(const Table& t) const {
    std::vector<double> widths(t.cols, 0);
    for (const Cell& c : t.cells)
      if (c.col_span == 1) widths[c.col] = std::max(widths[c.col], c.width);
    double known = 0;
    int unknown = 0;
    for (double w : widths) {
      known += w;
      if (w == 0) ++unknown;
    }
    const double body = bodyWidth();
    if (unknown) {
      const double share = std::max(body - known, body / 4) / unknown;
      for (double& w : widths)
        if (w == 0) w = share;
      known = 0;
      for (double w : widths) known += w;
    }
    if (known > body)
      for (double& w : widths) w *= body / known;
    return widths;
  }

  PangoContext* context_;
  const Styles& styles_;
  PageSetup setup_;
  std::vector<Page> pages_;
  double y_ = 0;
};

void drawPage(cairo_t* cr, const Page& page) {
  // Nothing runs past the body's bottom, not even a line taller than the whole body.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, page.width, page.body_bottom + kRuleWidth);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, kRuleWidth);
  for (const Op& op : page.ops) {
    if (op.layout) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(op.layout.get(), op.line);
      if (!line) continue;
      cairo_move_to(cr, op.x, op.y);
      pango_cairo_show_layout_line(cr, line);
    } else {
      cairo_rectangle(cr, op.x, op.y, op.w, op.h);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Pages are mostly blank paper: libpng's fast setting writes them several times quicker than
// cairo's own writer, for files of about the same size.
std::optional<std::string> encodePng(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<png_byte> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    png_byte* out = &rgb[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<png_byte>(row[x] >> 16);
      *out++ = static_cast<png_byte>(row[x] >> 8);
      *out++ = static_cast<png_byte>(row[x]);
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) return std::nullopt;
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

}  // namespace

struct HwpxLayout::Impl {
  FontMapPtr font_map{pango_cairo_font_map_new()};
  ContextPtr context{pango_font_map_create_context(font_map.get())};
  std::vector<Page> pages;
  // Also watched while the pages are drawn, so a caller that gives up is not kept waiting.
  std::shared_ptr<DocumentBudget> budget;
  bool stopped() const { return budget && budget->spent(); }
};

HwpxLayout::HwpxLayout(const HwpxDocument& doc) : impl_(std::make_unique<Impl>()) {
  // Points throughout and no hinting, so the PDF and every image resolution share one layout.
  pango_cairo_context_set_resolution(impl_->context.get(), 72);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(impl_->context.get(), options);
  cairo_font_options_destroy(options);

  // Each paragraph is charged before pango lays it out; a spent budget leaves no page at all.
  impl_->budget = doc.budget();
  DocumentBudget* const budget = impl_->budget.get();
  bool spent = false;
  doc.readXml([&](const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections) {
    const Styles styles = readStyles(header);
    const HwpxAutoNumbers numbers(header, sections);
    Flow flow(impl_->context.get(), styles);
    for (const pugi::xml_node& section : sections) {
      flow.startSection(readPageSetup(section));
      for (pugi::xml_node p = section.first_child(); p && !spent; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || localName(p) != "p") continue;
        Para para;
        readParagraph(p, para, numbers);
        spent = !chargeBudget(budget, (para.text.size() + 1) * kLayoutByteCost, "layout");
        if (!spent) flow.paragraph(para);
      }
      if (spent) break;
    }
    if (!spent) impl_->pages = flow.take();
  });
}

HwpxLayout::~HwpxLayout() = default;

int HwpxLayout::pageCount() const { return static_cast<int>(impl_->pages.size()); }

std::optional<std::string> HwpxLayout::pdf() const {
  if (impl_->pages.empty()) return std::nullopt;
  std::string bytes;
  {
    const Page& first = impl_->pages.front();
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(appendBytes, &bytes, first.width, first.height));
    CairoPtr cr(cairo_create(surface.get()));
    for (const Page& page : impl_->pages) {
      if (impl_->stopped()) return std::nullopt;
      cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
      drawPage(cr.get(), page);
      cairo_show_page(cr.get());
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> HwpxLayout::pagePng(int index, double dpi) const {
  if (index < 0 || index >= pageCount() || impl_->stopped()) return std::nullopt;
  const Page& page = impl_->pages[static_cast<size_t>(index)];
  const double scale = dpi / 72.0;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(page.width * scale)),
                                                static_cast<int>(std::ceil(page.height * scale))));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    CairoPtr cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    drawPage(cr.get(), page);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  return encodePng(surface.get());
}

void warmUpLayout() {
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 595, 842);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
  pango_font_description_set_size(font, 10 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, "가나다 abc 123", -1);
  pango_cairo_show_layout(cr, layout);
  cairo_show_page(cr);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

}  // namespace kestrowan::hwp
