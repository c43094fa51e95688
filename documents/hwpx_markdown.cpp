/*
 * Turns an HWPX document into one Markdown string. The header is first reduced to lookup tables
 * from style and shape ids to headings and list levels, and then the top-level paragraphs of the
 * sections go through one Writer in document order. For each paragraph the Writer gathers the
 * inline text, adds it as a block, and follows it with the paragraph's tables and nested
 * paragraphs. Tables are laid out on a grid by cell address before they are printed. The blocks
 * are joined at the end, where neighbouring list items stay on adjacent lines.
 */
#include "documents/hwpx_markdown.h"

#include <pugixml.hpp>
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "hwp/hwpx_auto_numbers.h"
#include "hwp/xml_names.h"
#include "hwp/xml_shape_text.h"

namespace kestrowan::documents {
namespace {

using hwp::childElement;
using hwp::localName;

// A hostile cell address must not make a table of millions of empty cells.
constexpr long kMaxTableColumns = 64;
constexpr long kMaxTableRows = 5000;
// Far deeper than any real document nests its runs, boxes and cells; deeper parts are left out
// rather than let a hostile file exhaust the stack.
constexpr int kMaxDepth = 200;

enum class Kind { kText, kHeading, kBullet, kNumber };

// The level is read according to the kind: a heading repeats "#" that many times, a list item is
// indented two spaces per level, and plain text ignores it.
struct ParagraphStyle {
  Kind kind = Kind::kText;
  int level = 0;  // heading 1..6, list depth from 0
};

// What the header says about paragraph shapes and styles, by their ids.
class HeaderStyles {
 public:
  // Matching on local names makes the lookup independent of the namespace prefix. Shapes without a
  // heading element, or with another type, are not stored and so fall back to plain text.
  explicit HeaderStyles(const pugi::xml_node& header) {
    for (pugi::xpath_node x : header.select_nodes("//*[local-name()='paraPr']")) {
      const pugi::xml_node heading = x.node().select_node(".//*[local-name()='heading']").node();
      if (!heading) continue;
      const std::string type = heading.attribute("type").value();
      // Besides capping deep levels, the clamp keeps out negatives, which would become an enormous
      // length when the indent string is built.
      const int level = std::clamp(heading.attribute("level").as_int(), 0, 9);
      // Outline levels count from 0 and Markdown headings from 1, with 6 as the deepest: level 0
      // gives "#", and level 7 gives 8, cut to 6.
      if (type == "OUTLINE") shapes_[x.node().attribute("id").value()] = {Kind::kHeading, std::min(level + 1, 6)};
      else if (type == "BULLET") shapes_[x.node().attribute("id").value()] = {Kind::kBullet, level};
      else if (type == "NUMBER") shapes_[x.node().attribute("id").value()] = {Kind::kNumber, level};
    }
    for (pugi::xpath_node x : header.select_nodes("//*[local-name()='style']")) {
      const int level = outlineStyleLevel(x.node());
      if (level > 0) outline_styles_[x.node().attribute("id").value()] = level;
    }
  }

  // A named outline style wins over the paragraph shape, so a paragraph that has both becomes a
  // heading even if its shape is a bullet.
  ParagraphStyle of(const pugi::xml_node& p) const {
    if (auto it = outline_styles_.find(p.attribute("styleIDRef").value()); it != outline_styles_.end())
      return {Kind::kHeading, it->second};
    if (auto it = shapes_.find(p.attribute("paraPrIDRef").value()); it != shapes_.end()) return it->second;
    return {};
  }

 private:
  // "개요 1" / "Outline 1" and so on: the word processor's outline styles; "제목 1" / "Heading 1"
  // where a document came from another word processor.
  static int outlineStyleLevel(const pugi::xml_node& style) {
    // The whole name must match, so "Outline 2" counts but "Outline 2 copy" does not. A number too
    // large for an int makes the match fail, and 0 is refused below. The pattern is static so that
    // it is compiled once.
    static const RE2 pattern(R"(^\s*(?:개요|제목|[Oo]utline|[Hh]eading)\s*(\d+)\s*$)");
    int level = 0;
    for (const char* attribute : {"name", "engName"})
      if (RE2::FullMatch(style.attribute(attribute).value(), pattern, &level) && level > 0) return std::min(level, 6);
    return 0;
  }

  std::map<std::string, ParagraphStyle> shapes_;
  std::map<std::string, int> outline_styles_;
};

// A paragraph's own text, with its tables and the paragraphs of its text boxes and notes set
// aside to follow it.
// Code that keeps its backticks: the fence is one longer than the longest run inside.
std::string inlineCode(std::string code) {
  // Line breaks and tabs become spaces so that the code span stays on one line.
  for (char& ch : code)
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
  size_t longest = 0, run = 0;
  for (char ch : code) {
    run = ch == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // Blank code gives no span at all. This also guarantees that front() and back() below have a
  // character to read.
  if (code.find_first_not_of(' ') == std::string::npos) return {};
  const std::string fence(longest + 1, '`');
  // A backtick at either end would merge with the fence, so a space goes between them. For
  // example, "`a" has a longest run of 1 and becomes "`` `a ``".
  const bool pad = code.front() == '`' || code.back() == '`';
  return fence + (pad ? " " : "") + code + (pad ? " " : "") + fence;
}

// Walks the tree below a paragraph and appends to three outputs: text, tables and nested
// paragraphs. Character data counts only inside a "t" element, which in_t carries down, so
// whitespace between other elements is ignored. Tables and nested paragraphs are collected without
// being entered, so their text is not repeated in this paragraph. Numbers, equations, ruby and
// text art are recognised before the in_t test and therefore count outside "t" as well.
void gatherInline(const pugi::xml_node& node, bool in_t, std::string& text, std::vector<pugi::xml_node>& tables,
                  std::vector<pugi::xml_node>& inner, const hwp::HwpxAutoNumbers& numbers, int depth = 0) {
  if (depth > kMaxDepth) return;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      if (in_t) text += c.value();
      continue;
    }
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = localName(c);
    if (name == "tbl") tables.push_back(c);
    else if (name == "p") inner.push_back(c);
    else if (name == "equation") text += ' ' + inlineCode(childElement(c, "script").text().get()) + ' ';
    else if (name == "autoNum") text += numbers.text(c);
    else if (name == "dutmal") text += hwp::rubyMainText(c);
    else if (name == "textart") text += ' ' + hwp::textArtText(c, " ") + ' ';
    else if (in_t && (name == "tab" || name == "lineBreak" || name == "nbSpace" || name == "fwSpace")) text += ' ';
    else gatherInline(c, in_t || name == "t", text, tables, inner, numbers, depth + 1);
  }
}

// A blank is only remembered, and written when another character follows, so runs shrink to one
// space and both ends are trimmed: "  a \t b " becomes "a b".
std::string collapseBlanks(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char ch : text) {
    const bool space = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += ch;
  }
  return out;
}

// All the text of a cell, its nested tables included, on one line.
std::string cellText(const pugi::xml_node& cell) {
  std::string text;
  for (pugi::xpath_node x : cell.select_nodes(".//*[local-name()='t' or local-name()='equation']")) {
    if (localName(x.node()) == "equation") {
      text += ' ' + inlineCode(childElement(x.node(), "script").text().get()) + ' ';
      continue;
    }
    for (pugi::xml_node c = x.node().first_child(); c; c = c.next_sibling()) {
      // An element inside the text, such as a tab or line break, stands for a blank here, while an
      // equation gets its own turn in the outer loop.
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
      else if (c.type() == pugi::node_element) text += ' ';
    }
    text += ' ';
  }
  std::string out;
  for (char ch : collapseBlanks(text)) {
    // A bare pipe would end the cell in Markdown, so "a|b" is written as "a\|b".
    if (ch == '|') out += '\\';
    out += ch;
  }
  return out;
}

// Places each cell by its stated address, or by running row and column counters where the address
// is absent. Positions covered by a span stay empty, and a later cell with the same address
// replaces the earlier one. Returns an empty string when no cell was placed.
std::string tableMarkdown(const pugi::xml_node& table) {
  std::vector<std::vector<std::string>> grid;
  long row_index = 0;
  for (pugi::xml_node tr = table.first_child(); tr; tr = tr.next_sibling()) {
    if (tr.type() != pugi::node_element || localName(tr) != "tr") continue;
    long col_index = 0;
    for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling()) {
      if (tc.type() != pugi::node_element || localName(tc) != "tc") continue;
      const pugi::xml_node addr = childElement(tc, "cellAddr");
      const long row = addr ? addr.attribute("rowAddr").as_llong(row_index) : row_index;
      const long col = addr ? addr.attribute("colAddr").as_llong(col_index) : col_index;
      // Moves past the span before the limits are checked, so a skipped cell still counts. A cell
      // at column 0 spanning 2 puts an unaddressed neighbour at column 2, and a span of 0 or less
      // still advances by one.
      col_index = col + std::max(1LL, childElement(tc, "cellSpan").attribute("colSpan").as_llong(1));
      // Must come before the resizes below, which cast these values to unsigned and allocate up to
      // the address.
      if (row < 0 || col < 0 || row >= kMaxTableRows || col >= kMaxTableColumns) continue;
      if (grid.size() <= static_cast<size_t>(row)) grid.resize(row + 1);
      auto& cells = grid[row];
      if (cells.size() <= static_cast<size_t>(col)) cells.resize(col + 1);
      cells[col] = cellText(tc);
    }
    ++row_index;
  }
  size_t columns = 0;
  for (const auto& cells : grid) columns = std::max(columns, cells.size());
  // Also covers an empty grid, for which front() below would be invalid.
  if (columns == 0) return "";
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    out += '|';
    for (size_t c = 0; c < columns; ++c) out += ' ' + (c < cells.size() ? cells[c] : std::string()) + " |";
    out += '\n';
  };
  // A Markdown table needs a header row, so the first grid row serves as one. Shorter rows are
  // padded with empty cells to the full width.
  line(grid.front());
  out += '|';
  for (size_t c = 0; c < columns; ++c) out += " --- |";
  out += '\n';
  for (size_t r = 1; r < grid.size(); ++r) line(grid[r]);
  // Drops the last newline, because markdown() puts its own separators between blocks.
  out.pop_back();
  return out;
}

struct Block {
  bool list_item = false;
  std::string text;
};

// Collects blocks in reading order. It keeps references to the styles and numbers, so both must
// outlive it.
class Writer {
 public:
  Writer(const HeaderStyles& styles, const hwp::HwpxAutoNumbers& numbers) : styles_(styles), numbers_(numbers) {}

  // Adds the paragraph's own text first, then its tables with their captions, then its nested
  // paragraphs. A paragraph without text still yields its tables and nested parts. The depth grows
  // by one for each nested or caption paragraph, and past the limit the part is dropped.
  void paragraph(const pugi::xml_node& p, int depth = 0) {
    if (depth > kMaxDepth) return;
    std::string raw;
    std::vector<pugi::xml_node> tables, inner;
    gatherInline(p, false, raw, tables, inner, numbers_);
    const std::string text = collapseBlanks(raw);
    if (!text.empty()) {
      const ParagraphStyle style = styles_.of(p);
      // A heading keeps its number; a numbered paragraph its own mark ("가.", "(1)"), which an
      // ordered list would turn into "1.".
      std::string head = numbers_.paragraphHead(p);
      if (!head.empty()) head += ' ';
      switch (style.kind) {
        case Kind::kHeading: blocks_.push_back({false, std::string(style.level, '#') + ' ' + head + text}); break;
        // The number mark is left out for bullets. A bullet at level 1 becomes two spaces, "- "
        // and the text.
        case Kind::kBullet: blocks_.push_back({true, std::string(2 * style.level, ' ') + "- " + text}); break;
        case Kind::kNumber: blocks_.push_back({true, std::string(2 * style.level, ' ') + "- " + head + text}); break;
        case Kind::kText: blocks_.push_back({false, escapeLeading(text)}); break;
      }
    }
    for (const pugi::xml_node& table : tables) {
      // A caption is a paragraph of its own before or after its table, as its side puts it.
      const pugi::xml_node caption = childElement(table, "caption");
      const std::string_view side = caption.attribute("side").value();
      // A caption with any other side, or none, follows its table. It is written even when the
      // table itself yields nothing.
      const bool first = side == "TOP" || side == "LEFT";
      if (caption && first) captionParagraphs(caption, depth);
      if (std::string md = tableMarkdown(table); !md.empty()) blocks_.push_back({false, std::move(md)});
      if (caption && !first) captionParagraphs(caption, depth);
    }
    for (const pugi::xml_node& nested : inner) paragraph(nested, depth + 1);
  }

  void captionParagraphs(const pugi::xml_node& caption, int depth) {
    // Captions go through paragraph() like body text, so they get styles and numbers and may hold
    // tables of their own, which is why the depth is passed on.
    for (pugi::xpath_node x : caption.select_nodes("./*[local-name()='subList']/*[local-name()='p']")) paragraph(x.node(), depth + 1);
  }

  std::string markdown() const {
    std::string out;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      // A single newline keeps neighbouring items in one list, and a blank line separates any
      // other pair of blocks.
      if (i > 0) out += blocks_[i - 1].list_item && blocks_[i].list_item ? "\n" : "\n\n";
      out += blocks_[i].text;
    }
    if (!out.empty()) out += '\n';
    return out;
  }

 private:
  // Ordinary text that happens to start with "#" must not become a heading of the chunks.
  static std::string escapeLeading(const std::string& text) { return text[0] == '#' ? "\\" + text : text; }

  const HeaderStyles& styles_;
  const hwp::HwpxAutoNumbers& numbers_;
  std::vector<Block> blocks_;
};

}  // namespace

std::string hwpxMarkdown(const hwp::HwpxDocument& doc) {
  std::string out;
  // Styles, numbers and writer are locals of this callback and work on its nodes, so the finished
  // text is copied out before it ends.
  doc.readXml([&](const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections) {
    const HeaderStyles styles(header);
    const hwp::HwpxAutoNumbers numbers(header, sections);
    Writer writer(styles, numbers);
    // Only direct children of a section are visited here, since paragraph() reaches the nested
    // ones itself and a deep search would write them twice.
    for (const pugi::xml_node& root : sections)
      for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == "p") writer.paragraph(c);
    out = writer.markdown();
  });
  return out;
}

}  // namespace kestrowan::documents
