/*
 * Reads the text boxes of a PDF with poppler, groups them into lines page by page, and writes
 * those lines as Markdown headings and paragraphs. Lines of all pages are gathered before any
 * output, because the body size and the heading levels are worked out over the whole document.
 * Font sizes are grouped in half-point steps, so sizes that round alike count as one body size or
 * one heading level.
 */
#include "documents/pdf_markdown.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace kestrowan::documents {
namespace {

// A heading is set at least this much larger than the body text, and is short.
constexpr double kHeadingRatio = 1.2;
constexpr size_t kHeadingMaxBytes = 200;

struct Word {
  double left, top, right, bottom, size;
  std::string text;
  bool space_after;
};

struct Line {
  int page;
  double top, bottom, size;
  std::string text;
};

// Rounds to the nearest half: 11.2 doubles to 22.4, rounds to 22 and gives 11, while 11.3 gives
// 11.5.
double roundedSize(double size) { return std::round(size * 2) / 2; }

std::vector<Word> pageWords(const poppler::page& page) {
  std::vector<Word> words;
  for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
    const poppler::rectf r = box.bbox();
    const poppler::ustring text = box.text();
    const poppler::byte_array utf8 = text.to_utf8();
    std::string s(utf8.begin(), utf8.end());
    if (s.empty()) continue;
    // Without a usable font size the box height stands in, so the word still counts towards body
    // and heading sizes.
    const double size = box.get_font_size() > 0 ? box.get_font_size() : r.height();
    words.push_back({r.left(), r.top(), r.right(), r.bottom(), size, std::move(s), box.has_space_after()});
  }
  return words;
}

// Words whose middles lie within half a line's height share a line.
std::vector<Line> pageLines(int page, std::vector<Word> words) {
  // The sum of top and bottom is twice the middle, so this orders by middle. The grouping below
  // looks only at the latest row and relies on this order.
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return (a.top + a.bottom) < (b.top + b.bottom) || ((a.top + a.bottom) == (b.top + b.bottom) && a.left < b.left);
  });
  std::vector<std::vector<Word>> rows;
  for (Word& w : words) {
    const double middle = (w.top + w.bottom) / 2;
    if (!rows.empty()) {
      // The row's first word stays the measure, so a row cannot drift downwards. With words 10
      // high at middles 100, 104 and 108, the second joins (4 <= 5) and the third starts a new row
      // (8 > 5).
      const Word& first = rows.back().front();
      const double row_middle = (first.top + first.bottom) / 2;
      const double height = std::max(first.bottom - first.top, w.bottom - w.top);
      if (std::abs(middle - row_middle) <= height / 2) {
        rows.back().push_back(std::move(w));
        continue;
      }
    }
    rows.push_back({std::move(w)});
  }
  std::vector<Line> lines;
  for (auto& row : rows) {
    // Words of one row can differ slightly in height on the page, so the first sort may have left
    // them out of left-to-right order.
    std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    Line line{page, row.front().top, row.front().bottom, 0, ""};
    for (size_t i = 0; i < row.size(); ++i) {
      const Word& w = row[i];
      if (i > 0) {
        const Word& prev = row[i - 1];
        // Between two words of size 11 a gap above 1.65 becomes a space, even when poppler reports
        // none.
        if (prev.space_after || w.left - prev.right > 0.15 * std::min(prev.size, w.size)) line.text += ' ';
      }
      line.text += w.text;
      line.top = std::min(line.top, w.top);
      line.bottom = std::max(line.bottom, w.bottom);
      line.size = std::max(line.size, w.size);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The size most of the text is set in.
double bodySize(const std::vector<Line>& lines) {
  // Weighs each size by its UTF-8 bytes, so a Hangul syllable counts three times a Latin letter.
  // The map runs from small to large and only a greater weight replaces the best, so a tie goes to
  // the smaller size.
  std::map<double, size_t> weight;
  for (const Line& l : lines) weight[roundedSize(l.size)] += l.text.size();
  double body = 0;
  size_t most = 0;
  for (const auto& [size, bytes] : weight)
    if (bytes > most) most = bytes, body = size;
  return body;
}

}  // namespace

std::optional<std::string> pdfMarkdown(const std::string& bytes) {
  // Poppler reads from the caller's buffer without taking it over, so `bytes` has to outlive
  // `doc`.
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked()) return std::nullopt;
  std::vector<Line> lines;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    std::vector<Line> page_lines = pageLines(i, pageWords(*page));
    lines.insert(lines.end(), std::make_move_iterator(page_lines.begin()), std::make_move_iterator(page_lines.end()));
  }

  const double body = bodySize(lines);
  // With a body size of 11 a heading needs at least 13.2. The length limit is in bytes, about 66
  // Hangul syllables.
  auto isHeading = [&](const Line& l) { return l.size >= body * kHeadingRatio && l.text.size() <= kHeadingMaxBytes; };
  // The three largest heading sizes are levels 1 to 3; anything smaller is level 3.
  std::vector<double> heading_sizes;
  for (const Line& l : lines)
    if (isHeading(l)) heading_sizes.push_back(roundedSize(l.size));
  std::sort(heading_sizes.begin(), heading_sizes.end(), std::greater<>());
  heading_sizes.erase(std::unique(heading_sizes.begin(), heading_sizes.end()), heading_sizes.end());
  // Heading sizes 24, 16, 14 and 13.5 sit at indexes 0 to 3 and give levels 1, 2, 3 and 3.
  auto levelOf = [&](double size) {
    const auto at = std::find(heading_sizes.begin(), heading_sizes.end(), roundedSize(size));
    return std::min<long>(at - heading_sizes.begin(), 2) + 1;
  };

  std::string out;
  std::string paragraph;
  // Points into `lines`, which must not grow or move during the loop below. Null means the next
  // line cannot continue a paragraph, as after a heading.
  const Line* previous = nullptr;
  auto endParagraph = [&] {
    if (paragraph.empty()) return;
    // The backslash keeps body text that begins with '#' from being read as a heading.
    out += (out.empty() ? "" : "\n\n") + (paragraph[0] == '#' ? "\\" + paragraph : paragraph);
    paragraph.clear();
  };
  for (const Line& l : lines) {
    if (isHeading(l)) {
      endParagraph();
      out += (out.empty() ? "" : "\n\n") + std::string(levelOf(l.size), '#') + ' ' + l.text;
      previous = nullptr;
      continue;
    }
    // A gap wider than most of a line, a new page or another size starts a new paragraph.
    const bool follows = previous && previous->page == l.page && l.top - previous->bottom < 0.8 * (l.bottom - l.top) &&
                         roundedSize(previous->size) == roundedSize(l.size);
    if (!follows) endParagraph();
    paragraph += (paragraph.empty() ? "" : " ") + l.text;
    previous = &l;
  }
  endParagraph();
  // A PDF that opens but has no text gives "", which callers can tell from nullopt.
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace kestrowan::documents
