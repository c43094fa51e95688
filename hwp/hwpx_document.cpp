/*
 * Opens an HWPX archive into memory, edits its section XML and writes it back. fromBytes unpacks
 * the entries, checking limits as it reads, and parses the section parts into trees ordered by
 * number. The edits work on those trees and mark a section dirty; toBytes writes dirty sections
 * from their trees and the other entries from the bytes they came with. Text is searched in the
 * joined text of a paragraph, and a cursor carries the place of insertion from step to step. Node
 * handles point into the trees, so a neighbour has to be read before a node is removed.
 */
#include "hwp/hwpx_document.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "hwp/hwpx_auto_numbers.h"
#include "hwp/xml_names.h"
#include "hwp/xml_shape_text.h"
#include "hwp/xml_text.h"

namespace kestrowan::hwp {
namespace {

// The first eight bytes of an OLE compound file, the container of binary HWP.
constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kSectionPrefix = "Contents/section";
// Adds what the default flags drop: text of white space alone, the declaration, comments,
// processing instructions and the doctype. A dirty section is written back from its tree, so what
// is not parsed would be lost from the file.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata |
                                 pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype;

// Discarding closes an archive without writing, which suits one opened for reading.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// Returns the prefix with its colon: hp:run gives hp: and run gives nothing. New elements are
// named with it, so they land in the namespace of their neighbours.
std::string prefixOf(const pugi::xml_node& n) {
  std::string_view name = n.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// -1 when the name is not a section part, else its number.
long sectionNumber(const std::string& name) {
  // The prefix has 16 characters and the ending 4, so a name of 20 or fewer has no room for
  // digits. Contents/section12.xml has 22, which leaves the two digits of 12.
  if (name.rfind(kSectionPrefix, 0) != 0 || name.size() <= kSectionPrefix.size() + 4) return -1;
  std::string digits = name.substr(kSectionPrefix.size(), name.size() - kSectionPrefix.size() - 4);
  // At most six digits, so that stol cannot overflow.
  if (name.compare(name.size() - 4, 4, ".xml") != 0 || digits.empty() || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  return std::stol(digits);
}

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The paragraph's own text nodes in order; nested paragraphs (table cells, text boxes) are theirs.
void collectTexts(const pugi::xml_node& node, std::vector<pugi::xml_node>& out, bool in_t) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (isText(c)) {
      // White space between elements makes text nodes too; content is what lies inside a t
      // element.
      if (in_t) out.push_back(c);
    } else if (c.type() == pugi::node_element) {
      std::string_view ln = localName(c);
      if (ln == "p") continue;
      collectTexts(c, out, in_t || ln == "t");
    }
  }
}

// Gathers anew at each call, because a replacement can add text nodes and move others into another
// paragraph.
std::vector<pugi::xml_node> textNodes(const pugi::xml_node& p) {
  std::vector<pugi::xml_node> out;
  collectTexts(p, out, false);
  return out;
}

// A paragraph is listed before those nested in it, and both are listed, since the paragraphs of a
// table cell lie inside the paragraph that holds the table.
void collectParagraphs(const pugi::xml_node& node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (localName(c) == "p") out.push_back(c);
    collectParagraphs(c, out);
  }
}

// Starts at the parent, so for a paragraph it answers the one around it.
pugi::xml_node nearestParagraph(pugi::xml_node n) {
  for (n = n.parent(); n; n = n.parent())
    if (n.type() == pugi::node_element && localName(n) == "p") return n;
  return {};
}

// Line-layout caches go stale once a paragraph's text changes; the word processor rebuilds them.
void dropLayoutCache(pugi::xml_node p) {
  for (pugi::xml_node c = p.first_child(); c;) {
    // Read before the removal, after which c no longer leads to its sibling.
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_element && localName(c) == "linesegarray") p.remove_child(c);
    c = next;
  }
}

// Takes \r\n, \r and \n each as one break. There is at least one line, on which callers rely for
// lines[0]: empty text gives one empty line, and "a\r\nb\n" gives a, b and an empty third.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// Works byte by byte and keeps the length, so a position found in the lowered text is good in the
// original too.
std::string asciiLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

pugi::xml_node shallowCopy(pugi::xml_node parent, const pugi::xml_node& from) {
  pugi::xml_node copy = parent.append_child(from.name());
  for (pugi::xml_attribute a : from.attributes()) copy.append_attribute(a.name()) = a.value();
  return copy;
}

// A place for inserting: offset counts bytes, not characters, in the value of text, which has to
// lie in paragraph.
struct Cursor {
  pugi::xml_node paragraph;
  pugi::xml_node text;
  size_t offset = 0;
};

// Splits the paragraph at the text position: what follows moves, nodes kept, into a new paragraph
// right after it with the same properties and the same run and text properties at the split.
Cursor splitParagraph(Cursor at) {
  // The text node must have at least one element between it and the paragraph, as those from
  // textNodes do; copies[0] relies on it.
  pugi::xml_node p = at.paragraph;
  pugi::xml_node p2 = p.parent().insert_child_after(p.name(), p);
  for (pugi::xml_attribute a : p.attributes()) p2.append_attribute(a.name()) = a.value();
  // A break copied along with the attributes would start another page or column between the two
  // halves.
  if (auto a = p2.attribute("pageBreak")) a = "0";
  if (auto a = p2.attribute("columnBreak")) a = "0";

  std::vector<pugi::xml_node> chain;  // from the text's parent up to the paragraph's child
  for (pugi::xml_node n = at.text.parent(); n != p; n = n.parent()) chain.push_back(n);
  std::vector<pugi::xml_node> copies(chain.size());
  pugi::xml_node parent = p2;
  // Built from the outside in. For p > run > t > text the chain is t, run; the run is copied into
  // p2 first, then t into that copy.
  for (size_t i = chain.size(); i-- > 0;) parent = copies[i] = shallowCopy(parent, chain[i]);

  std::string value = at.text.value();
  pugi::xml_node text2 = copies[0].append_child(at.text.type());
  text2.set_value(value.substr(at.offset).c_str());
  at.text.set_value(value.substr(0, at.offset).c_str());

  // Moves what follows the split, one level at a time: first the nodes after the text inside t,
  // then those after t in the run, at last those after the run in the paragraph. Each goes behind
  // the one moved before it, so the order stays.
  pugi::xml_node stay = at.text;
  for (size_t level = 0; level <= chain.size(); ++level) {
    pugi::xml_node target = level < chain.size() ? copies[level] : p2;
    pugi::xml_node anchor = level == 0 ? text2 : copies[level - 1];
    while (pugi::xml_node next = stay.next_sibling()) anchor = target.insert_move_after(next, anchor);
    if (level < chain.size()) stay = chain[level];
  }
  // The cache may have stayed with the first half or just moved to the second, and it fits
  // neither.
  dropLayoutCache(p);
  dropLayoutCache(p2);
  return {p2, text2, 0};
}

// Inserts the text at the cursor; each line break starts a new paragraph. Returns the position
// after the inserted text.
Cursor insertAt(Cursor at, const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  std::string value = at.text.value();
  // The first line goes in before any split, so text without a line break makes no paragraph. Take
  // ab|cd and the text X\nY: the value becomes abXcd with offset 3, the split gives abX and cd,
  // and the second turns into Ycd with offset 1.
  at.text.set_value((value.substr(0, at.offset) + lines[0] + value.substr(at.offset)).c_str());
  at.offset += lines[0].size();
  dropLayoutCache(at.paragraph);
  for (size_t i = 1; i < lines.size(); ++i) {
    at = splitParagraph(at);
    at.text.set_value((lines[i] + at.text.value()).c_str());
    at.offset = lines[i].size();
  }
  return at;
}

// Replaces every occurrence inside one paragraph (and the paragraphs its replacements create).
int replaceInParagraph(pugi::xml_node p, const std::string& find, const std::string& replacement, bool match_case) {
  // Needs a find text that is not empty, which replaceAll checks; an empty one would match without
  // covering a text node, and the cursor would stay unset.
  int count = 0;
  size_t from = 0;
  const std::string needle = match_case ? find : asciiLower(find);
  while (true) {
    // Read again in each round, since the last insertion changed the text and may have gone on
    // into a new paragraph.
    std::vector<pugi::xml_node> texts = textNodes(p);
    std::string joined;
    std::vector<size_t> starts;
    for (const auto& t : texts) {
      starts.push_back(joined.size());
      joined += t.value();
    }
    // The search runs over the joined text, so a match may span several runs but not two
    // paragraphs.
    size_t pos = (match_case ? joined : asciiLower(joined)).find(needle, from);
    if (pos == std::string::npos) return count;
    const size_t end = pos + find.size();
    Cursor at;
    // Cuts the matched part out of each text node it touches. Take the nodes ab{{x and }}c with
    // the find text {{x}}: pos is 2 and end 7. The first node covers 0 to 5 and keeps ab; the
    // second covers 5 to 8, loses its first 2 bytes and keeps c.
    for (size_t i = 0; i < texts.size(); ++i) {
      const size_t s = starts[i], e = s + std::strlen(texts[i].value());
      if (e <= pos || s >= end) continue;
      // The replacement goes in where the match begins, so it takes on the character properties of
      // that run.
      if (!at.text) at = {p, texts[i], pos - s};
      std::string v = texts[i].value();
      const size_t cut_from = std::max(pos, s) - s, cut_to = std::min(end, e) - s;
      texts[i].set_value((v.substr(0, cut_from) + v.substr(cut_to)).c_str());
    }
    Cursor after = insertAt(at, replacement);
    ++count;
    p = after.paragraph;
    // The next search starts behind the inserted text, so a replacement that holds the find text
    // is not replaced again. The position is counted in the paragraph where the insertion ended,
    // which may be a new one.
    from = 0;
    for (const auto& t : textNodes(p)) {
      if (t == after.text) break;
      from += std::strlen(t.value());
    }
    from += after.offset;
  }
}

// Line breaks become lineBreak elements in the same parent and not new paragraphs, so a field or
// cell keeps its one paragraph: a\nb gives the text a, a lineBreak and the text b. A null anchor
// puts the text in front of what the parent holds.
void appendTextAfter(pugi::xml_node anchor_parent, pugi::xml_node anchor, const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines = splitLines(text);
  pugi::xml_node current = anchor ? anchor_parent.insert_child_after(pugi::node_pcdata, anchor)
                                  : anchor_parent.prepend_child(pugi::node_pcdata);
  current.set_value(lines[0].c_str());
  for (size_t i = 1; i < lines.size(); ++i) {
    current = anchor_parent.insert_child_after((prefix + "lineBreak").c_str(), current);
    current = anchor_parent.insert_child_after(pugi::node_pcdata, current);
    current.set_value(lines[i].c_str());
  }
}

void exportParagraph(const pugi::xml_node& p, std::string& out, const HwpxAutoNumbers& numbers);

// A caption on the left or above comes before what it names, one on the right or below after.
bool captionFirst(const pugi::xml_node& caption) {
  // A caption without a side counts as one that comes after.
  const std::string_view side = caption.attribute("side").value();
  return side == "TOP" || side == "LEFT";
}

// line collects the paragraph's own text, nested the finished lines of the paragraphs inside it.
// Keeping them apart puts a table's cells after the line that holds the table, even when text
// follows the table in that paragraph.
void exportInline(const pugi::xml_node& node, std::string& line, std::string& nested, bool in_t,
                  const HwpxAutoNumbers& numbers, const pugi::xml_node& skip = {}) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c == skip) continue;
    if (isText(c)) {
      if (in_t) line += c.value();
      continue;
    }
    if (c.type() != pugi::node_element) continue;
    std::string_view ln = localName(c);
    if (ln == "p") {
      exportParagraph(c, nested, numbers);
    } else if (ln == "tbl" && childElement(c, "caption")) {
      const pugi::xml_node caption = childElement(c, "caption");
      if (captionFirst(caption)) exportInline(caption, line, nested, false, numbers);
      // The caption is skipped here because it is exported by itself before or after; otherwise
      // its text would come out twice.
      exportInline(c, line, nested, in_t, numbers, caption);
      if (!captionFirst(caption)) exportInline(caption, line, nested, false, numbers);
    } else if (ln == "autoNum") {
      line += numbers.text(c);
    } else if (ln == "dutmal") {
      line += rubyMainText(c);
    } else if (ln == "textart") {
      line += textArtText(c, "\r\n");
    } else if (in_t && ln == "tab") {
      line += '\t';
    } else if (in_t && ln == "lineBreak") {
      line += "\r\n";
    } else if (in_t && !spaceMarkText(c).empty()) {
      line += spaceMarkText(c);
    } else if (ln == "equation") {
      line += childElement(c, "script").text().get();
    } else {
      exportInline(c, line, nested, in_t || ln == "t", numbers);
    }
  }
}

void exportParagraph(const pugi::xml_node& p, std::string& out, const HwpxAutoNumbers& numbers) {
  // A numbered paragraph gets its head and one space in front of the text; without a head nothing
  // is added.
  std::string line = numbers.paragraphHead(p), nested;
  if (!line.empty()) line += ' ';
  exportInline(p, line, nested, false, numbers);
  out += line;
  // Written for an empty line too, so a paragraph that holds only a table shows as an empty line
  // before its cells.
  out += "\r\n";
  out += nested;
}

struct Entry {
  std::string name;
  std::string bytes;
  bool stored = false;
  bool directory = false;
};

// The tree sits behind a pointer, because an xml_document cannot be copied and node handles must
// stay good when the vector moves its sections.
struct Section {
  size_t entry = 0;
  std::unique_ptr<pugi::xml_document> xml;
  bool dirty = false;
  pugi::xml_node root() const { return xml->document_element(); }
};

// Parses one XML part within the limits: its size and markup are checked before any node is
// made, its nesting after, without recursion, so every later walk of the tree is bounded too.
bool parseBounded(pugi::xml_document& xml, const std::string& bytes, const HwpxLimits& limits) {
  if (bytes.size() > limits.part_bytes) return false;
  const auto markup = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<'));
  if (markup > limits.part_markup) return false;
  // The parser keeps a copy of the part and a node per element, over every part of the document.
  if (!chargeBudget(limits.budget.get(), bytes.size() + markup * kXmlNodeCost, "parse")) return false;
  if (!xml.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8)) return false;
  // Goes down to the first child, else on to the next sibling, else up until an ancestor has one.
  // Each step down adds one, also to a text node, so <a><b>x</b></a> reaches depth 2.
  size_t depth = 0;
  for (pugi::xml_node n = xml.first_child(); n;) {
    if (n.first_child()) {
      if (++depth > limits.depth) {
        xml.reset();
        return false;
      }
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) {
      n = n.parent();
      --depth;
      if (n == xml) n = {};
    }
    if (n) n = n.next_sibling();
  }
  return true;
}

// False at the first error or passed limit. Entries read until then stay in the vector, so the
// caller has to drop it.
bool readEntries(const std::string& bytes, const HwpxLimits& limits, std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: bytes stays the caller's and has to outlive the
  // archive, which is closed on leaving this function.
  std::unique_ptr<zip_source_t, ZipSourceFree> source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  zip_error_fini(&error);
  if (!source) return false;
  zip_error_init(&error);
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  if (!archive) return false;
  source.release();  // the archive owns it now

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count <= 0 || static_cast<size_t>(count) > limits.entries) return false;
  // Counts over the whole archive, so many small entries reach the limit just as one big entry
  // does.
  size_t expanded = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) return false;
    Entry e;
    e.name = st.name;
    e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    e.directory = !e.name.empty() && e.name.back() == '/';
    if (!e.directory) {
      std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), i, 0));
      if (!file) return false;
      char buffer[65536];
      zip_int64_t n;
      // The declared sizes are not trusted: reading stops at the limit whatever they say.
      // An XML part stops at its own cap, not at the archive's.
      const bool xml_part = e.name.ends_with(".xml");
      while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
        // Counted and charged before the chunk is appended, so the entries never hold more than
        // the limit.
        expanded += static_cast<size_t>(n);
        if (expanded > limits.expanded_bytes) return false;
        if (xml_part && e.bytes.size() + static_cast<size_t>(n) > limits.part_bytes) return false;
        if (!chargeBudget(limits.budget.get(), static_cast<uint64_t>(n), "inflate")) return false;
        e.bytes.append(buffer, static_cast<size_t>(n));
      }
      // zip_fread answers 0 at the end of an entry and a negative number on an error, such as a
      // wrong checksum.
      if (n < 0) return false;
    }
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace

struct HwpxDocument::Impl {
  HwpxLimits limits;
  std::vector<Entry> entries;
  std::vector<Section> sections;
};

HwpxDocument::HwpxDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined where Impl is complete, as unique_ptr needs the full type to delete it.
HwpxDocument::~HwpxDocument() = default;
HwpxDocument::HwpxDocument(HwpxDocument&&) noexcept = default;
HwpxDocument& HwpxDocument::operator=(HwpxDocument&&) noexcept = default;

// One section that does not parse refuses the whole document. A document that was opened therefore
// has at least one section, and each section has a root element; the other methods rely on both.
std::optional<HwpxDocument> HwpxDocument::fromBytes(const std::string& bytes, const HwpxLimits& limits) {
  if (bytes.size() > limits.archive_bytes || bytes.compare(0, kOleSignature.size(), kOleSignature) == 0)
    return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->limits = limits;
  if (!readEntries(bytes, limits, impl->entries)) return std::nullopt;

  // Sorted by number and not by name or place in the archive, so section10 comes after section2.
  // Of two parts with the same number, such as section1 and section01, emplace keeps the first.
  std::map<long, size_t> numbered;
  for (size_t i = 0; i < impl->entries.size(); ++i) {
    const Entry& e = impl->entries[i];
    // Only the start is compared, so a line break at the end does no harm. An archive without this
    // entry is not refused for that.
    if (e.name == "mimetype" && e.bytes.rfind("application/hwp+zip", 0) != 0) return std::nullopt;
    if (long n = sectionNumber(e.name); n >= 0) numbered.emplace(n, i);
  }
  if (numbered.empty()) return std::nullopt;
  for (const auto& [number, index] : numbered) {
    Section s;
    s.entry = index;
    s.xml = std::make_unique<pugi::xml_document>();
    const std::string& xml = impl->entries[index].bytes;
    if (!parseBounded(*s.xml, xml, limits) || !s.root()) return std::nullopt;
    impl->sections.push_back(std::move(s));
  }
  return HwpxDocument(std::move(impl));
}

size_t HwpxDocument::sectionCount() const { return impl_->sections.size(); }

const std::shared_ptr<DocumentBudget>& HwpxDocument::budget() const { return impl_->limits.budget; }

// Starts from the paragraphs directly under each root; nested ones are reached through the
// paragraph that holds them. The numbering is set up from all sections before the first line is
// written.
std::string HwpxDocument::text() const {
  std::string out;
  readXml([&](const pugi::xml_node& header, const std::vector<pugi::xml_node>& roots) {
    const HwpxAutoNumbers numbers(header, roots);
    for (const pugi::xml_node& root : roots)
      for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == "p") exportParagraph(c, out, numbers);
  });
  return out;
}

// Returns the number of places changed, not of paragraphs. A section without a match is not marked
// dirty and keeps its bytes.
int HwpxDocument::replaceAll(const std::string& find, const std::string& raw_replacement, bool match_case) {
  if (find.empty()) return 0;
  const std::string replacement = xmlSafeText(raw_replacement);
  int total = 0;
  for (Section& s : impl_->sections) {
    std::vector<pugi::xml_node> paragraphs;
    collectParagraphs(s.root(), paragraphs);
    int count = 0;
    // Splits only move nodes, so the listed paragraphs stay valid; new ones are searched by
    // the paragraph that made them.
    for (const auto& p : paragraphs) count += replaceInParagraph(p, find, replacement, match_case);
    if (count) s.dirty = true;
    total += count;
  }
  return total;
}

namespace {

// A paragraph that holds only text: runs of text, breaks and tabs.
bool holdsOnlyText(const pugi::xml_node& node) {
  // An empty paragraph passes as text only. An element such as ctrl or tbl makes the answer false,
  // at whatever depth of run it stands.
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view ln = localName(c);
    if (ln == "t" || ln == "linesegarray") continue;
    if ((ln != "run" && ln != "lineBreak" && ln != "tab") || !holdsOnlyText(c)) return false;
  }
  return true;
}

// Takes direct children of the subList, so the paragraphs of a table inside the cell are left out.
// Without a subList the result is empty, as pugixml answers for a null node with another null
// node.
std::vector<pugi::xml_node> cellParagraphs(const pugi::xml_node& cell) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = childElement(cell, "subList").first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c) == "p") out.push_back(c);
  return out;
}

// The paragraph's own text, its objects left where they are.
void dropOwnText(pugi::xml_node p) {
  // Removes the t elements directly in the runs; a ctrl or table in the same run stays.
  for (pugi::xml_node run = p.first_child(); run; run = run.next_sibling()) {
    if (run.type() != pugi::node_element || localName(run) != "run") continue;
    for (pugi::xml_node c = run.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (c.type() == pugi::node_element && localName(c) == "t") run.remove_child(c);
      c = next;
    }
  }
}

// Makes `text` the whole text of the cell. Objects (pictures, tables, shapes, fields) stay with
// the paragraph that anchors them, which loses its own text; the first paragraph of text alone
// keeps its shapes and takes the text, the others go. Without such a paragraph the text follows
// the last object. A cell with no paragraph cannot be written.
bool putCellText(pugi::xml_node cell, const std::string& text) {
  const std::vector<pugi::xml_node> paragraphs = cellParagraphs(cell);
  if (paragraphs.empty()) return false;
  pugi::xml_node list = childElement(cell, "subList"), target, last_anchor;
  for (const pugi::xml_node& p : paragraphs) {
    if (!holdsOnlyText(p)) {
      dropLayoutCache(p);
      dropOwnText(p);
      last_anchor = p;
    } else if (!target) {
      target = p;
    } else {
      list.remove_child(p);
    }
  }
  // No paragraph held only text and there was at least one paragraph, so last_anchor is set here.
  if (!target) {
    pugi::xml_node run;
    // Looks from the back, so that the text comes after the objects of the last run.
    for (pugi::xml_node c = last_anchor.last_child(); c && !run; c = c.previous_sibling())
      if (c.type() == pugi::node_element && localName(c) == "run") run = c;
    if (!run) {
      run = last_anchor.append_child((prefixOf(last_anchor) + "run").c_str());
      run.append_attribute("charPrIDRef") = "0";
    }
    pugi::xml_node t = run.append_child((prefixOf(last_anchor) + "t").c_str());
    appendTextAfter(t, {}, text, prefixOf(last_anchor));
    return true;
  }
  dropLayoutCache(target);
  // The first run is kept for its character properties, and the other children go, later runs
  // included. If there is no run, the comparison holds for each child and the paragraph is
  // emptied.
  pugi::xml_node run = childElement(target, "run");
  for (pugi::xml_node c = target.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c != run) target.remove_child(c);
    c = next;
  }
  if (!run) {
    run = target.append_child((prefixOf(target) + "run").c_str());
    run.append_attribute("charPrIDRef") = "0";
  }
  while (run.first_child()) run.remove_child(run.first_child());
  pugi::xml_node t = run.append_child((prefixOf(target) + "t").c_str());
  appendTextAfter(t, {}, text, prefixOf(target));
  return true;
}

}  // namespace

// Fills form fields and named table cells alike, in each section and at each place with that name.
// True when at least one place took the text.
bool HwpxDocument::putFieldText(const std::string& name, const std::string& raw_text) {
  const std::string text = xmlSafeText(raw_text);
  bool found = false;
  for (Section& s : impl_->sections) {
    // Collected before the first edit, since filling a field adds and removes nodes in the tree
    // being searched.
    std::vector<pugi::xml_node> begins;
    for (pugi::xpath_node x : s.root().select_nodes("//*[local-name()='fieldBegin']"))
      if (name == x.node().attribute("name").value()) begins.push_back(x.node());
    for (const pugi::xml_node& begin : begins) {
      pugi::xml_node p = nearestParagraph(begin);
      if (!p) continue;
      const std::string id = begin.attribute("id").value();
      // The field's text: the text nodes after its begin mark and before its end mark.
      std::vector<pugi::xml_node> inside;
      bool open = false;
      // Goes in document order and passes over nodes of nested paragraphs. If the paragraph has no
      // matching end mark, the rest of its text counts as the field's.
      for (pugi::xpath_node x : p.select_nodes(".//node()")) {
        pugi::xml_node n = x.node();
        if (nearestParagraph(n) != p && n != p) continue;
        if (n == begin) {
          open = true;
        } else if (open && n.type() == pugi::node_element && localName(n) == "fieldEnd" &&
                   (id.empty() || !n.attribute("beginIDRef") || id == n.attribute("beginIDRef").value())) {
          // An end mark closes the field when its reference equals the id or when one of the two
          // is missing. With id 77, an end mark for 78 is passed over as another field's.
          break;
        } else if (open && isText(n) && localName(n.parent()) == "t") {
          inside.push_back(n);
        }
      }
      // The later nodes are emptied and not removed, so their runs stay as they are; only the
      // first gives way to the new text.
      for (auto& t : inside) t.set_value("");
      if (!inside.empty()) {
        pugi::xml_node first = inside.front();
        pugi::xml_node t = first.parent();
        // Read before the removal, because it marks the place of the new text. Null means the
        // field's text stood first in its t.
        pugi::xml_node anchor = first.previous_sibling();
        t.remove_child(first);
        appendTextAfter(t, anchor, text, prefixOf(t));
      } else {
        // The field has no text yet, so a new t is made behind the begin mark. If the mark sits in
        // a ctrl, the t goes behind that ctrl and not into it.
        pugi::xml_node mark = localName(begin.parent()) == "ctrl" ? begin.parent() : begin;
        pugi::xml_node t = mark.parent().insert_child_after((prefixOf(p) + "t").c_str(), mark);
        appendTextAfter(t, {}, text, prefixOf(p));
      }
      dropLayoutCache(p);
      s.dirty = found = true;
    }
    for (pugi::xpath_node x : s.root().select_nodes("//*[local-name()='tc']"))
      if (name == x.node().attribute("name").value() && putCellText(x.node(), text)) s.dirty = found = true;
  }
  return found;
}

// Each name comes once, in the order of its first place in the document, with fields and cells
// mixed.
std::vector<std::string> HwpxDocument::fieldNames() const {
  std::vector<std::string> names;
  for (const Section& s : impl_->sections)
    for (pugi::xpath_node x : s.root().select_nodes("//*[local-name()='fieldBegin' or local-name()='tc']")) {
      const pugi::xml_node n = x.node();
      // Links and bookmarks carry names too, but nothing is ever typed into them.
      const std::string type = n.attribute("type").value();
      if (localName(n) == "fieldBegin" && (type == "HYPERLINK" || type == "BOOKMARK")) continue;
      const std::string name = n.attribute("name").value();
      // A cell is offered only where the fill can write it.
      if (localName(n) == "tc" && cellParagraphs(n).empty()) continue;
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  return names;
}

void HwpxDocument::appendText(const std::string& raw_text) {
  const std::string text = xmlSafeText(raw_text);
  Section& s = impl_->sections.back();
  pugi::xml_node root = s.root();
  pugi::xml_node p;
  // Looks among the direct children of the root, so a table at the end does not draw the text into
  // its last cell.
  for (pugi::xml_node c = root.last_child(); c && !p; c = c.previous_sibling())
    if (c.type() == pugi::node_element && localName(c) == "p") p = c;
  // The prefix comes from the paragraph if there is one. Otherwise a root such as hs:sec gives
  // hp:, and a root without a prefix gives none.
  const std::string prefix = p ? prefixOf(p) : prefixOf(root).empty() ? std::string() : "hp:";
  if (!p) p = root.append_child((prefix + "p").c_str());
  std::vector<pugi::xml_node> texts = textNodes(p);
  Cursor at;
  if (!texts.empty()) {
    // The end of the last text node, in bytes.
    at = {p, texts.back(), std::strlen(texts.back().value())};
  } else {
    // A paragraph without text gets a t with an empty text node in its last run, made if need be,
    // so that insertAt has a node to write into.
    dropLayoutCache(p);
    pugi::xml_node run;
    for (pugi::xml_node c = p.last_child(); c && !run; c = c.previous_sibling())
      if (c.type() == pugi::node_element && localName(c) == "run") run = c;
    if (!run) {
      run = p.append_child((prefix + "run").c_str());
      run.append_attribute("charPrIDRef") = "0";
    }
    pugi::xml_node t = run.append_child((prefix + "t").c_str());
    at = {p, t.append_child(pugi::node_pcdata), 0};
  }
  insertAt(at, text);
  s.dirty = true;
}

namespace {
// The index is the number that gutterType returns and setGutterType takes, so the order must not
// change.
constexpr const char* kGutterNames[] = {"LEFT_ONLY", "LEFT_RIGHT", "TOP_BOTTOM"};

pugi::xml_node pagePr(const pugi::xml_node& root) {
  return root.select_node(".//*[local-name()='secPr']/*[local-name()='pagePr']").node();
}
}  // namespace

// nullopt for an unknown section, a missing setting or a name outside the list, so 0 stands for
// LEFT_ONLY alone.
std::optional<int> HwpxDocument::gutterType(size_t section) const {
  if (section >= impl_->sections.size()) return std::nullopt;
  pugi::xml_node pr = pagePr(impl_->sections[section].root());
  if (!pr || !pr.attribute("gutterType")) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(pr.attribute("gutterType").value(), kGutterNames[i]) == 0) return i;
  return std::nullopt;
}

void HwpxDocument::setGutterType(size_t section, int value) {
  if (section >= impl_->sections.size() || value < 0 || value > 2) return;
  Section& s = impl_->sections[section];
  pugi::xml_node pr = pagePr(s.root());
  // Setting the value a section already has does not mark it dirty, and its bytes are then saved
  // unchanged.
  if (!pr || gutterType(section) == value) return;
  if (!pr.attribute("gutterType")) pr.append_attribute("gutterType");
  pr.attribute("gutterType") = kGutterNames[value];
  s.dirty = true;
}

void HwpxDocument::readXml(
    const std::function<void(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections)>& reader) const {
  // Parsed anew for this call and gone after it, so the reader must not keep header nodes. If the
  // part is missing or refused, the reader still runs and gets a null header. Parsing charges the
  // budget each time.
  pugi::xml_document header;
  for (const Entry& e : impl_->entries)
    if (e.name == "Contents/header.xml" && !parseBounded(header, e.bytes, impl_->limits)) header.reset();
  std::vector<pugi::xml_node> roots;
  for (const Section& s : impl_->sections) roots.push_back(s.root());
  reader(header.document_element(), roots);
}

std::optional<std::string> HwpxDocument::toBytes() const {
  // libzip does not copy the buffers and reads them in zip_close, so the rewritten parts and the
  // entries must live, unmoved, until then.
  std::vector<std::string> rewritten(impl_->entries.size());
  std::vector<bool> changed(impl_->entries.size(), false);
  for (const Section& s : impl_->sections) {
    if (!s.dirty) continue;
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, which would otherwise become new white space
    // in the section.
    s.xml->save(out, "", pugi::format_raw, pugi::encoding_utf8);
    rewritten[s.entry] = out.str();
    changed[s.entry] = true;
  }
  // Puts mimetype at the front, and the other entries keep their order.
  std::vector<size_t> order;
  for (size_t i = 0; i < impl_->entries.size(); ++i)
    if (impl_->entries[i].name == "mimetype") order.insert(order.begin(), i);
    else order.push_back(i);

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceFree> sink(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!sink) return std::nullopt;
  // A second reference to the sink: the archive takes one over and gives it up on closing, while
  // ours keeps the buffer alive to be read below.
  zip_source_keep(sink.get());
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(sink.get(), ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(sink.get());  // drops the reference the failed open did not take
    return std::nullopt;
  }
  bool ok = true;
  for (size_t i : order) {
    const Entry& e = impl_->entries[i];
    if (e.directory) {
      ok = ok && zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
      continue;
    }
    const std::string& data = changed[i] ? rewritten[i] : e.bytes;
    zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_int64_t index = src ? zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes the source over only when it succeeds, so after a failure it has to be
      // freed here.
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
    // mimetype is stored without compression whatever it was before. Another entry stays stored if
    // it came that way and was not rewritten; the rest are deflated.
    const bool store = e.name == "mimetype" || (e.stored && !changed[i]);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (!ok) {
    zip_discard(archive);
    return std::nullopt;
  }
  // The compressing and writing happen here. A failed close leaves the archive open, so it has to
  // be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return std::nullopt;
  }
  std::string bytes;
  // The sink now holds the finished archive and is read like any other source.
  if (zip_source_open(sink.get()) != 0) return std::nullopt;
  char buffer[65536];
  zip_int64_t n;
  while ((n = zip_source_read(sink.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  zip_source_close(sink.get());
  if (n < 0) return std::nullopt;
  return bytes;
}

}  // namespace kestrowan::hwp
