#pragma once
// An HWPX document held in memory: the archive's entries in their order, and the section XML
// parsed for editing. Nothing is extracted to disk. Entries that no edit touched are written
// back with their bytes unchanged.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hwp/document_budget.h"

namespace pugi {
class xml_node;
}

namespace kestrowan::hwp {

// Far beyond any real document; an archive expanding past these is refused at open.
inline constexpr size_t kHwpxMaxArchiveBytes = 256u << 20;
inline constexpr size_t kHwpxMaxExpandedBytes = 512u << 20;
inline constexpr size_t kHwpxMaxEntries = 10000;
// One XML part: a few hundred pages of tables stay far below these, while a small archive of
// empty elements could otherwise cost gigabytes of parsed nodes, or a stack per nesting level.
inline constexpr size_t kHwpxMaxPartBytes = 64u << 20;
inline constexpr size_t kHwpxMaxPartMarkup = 500000;  // tags, comments and other markup
inline constexpr size_t kHwpxMaxDepth = 256;

struct HwpxLimits {
  size_t archive_bytes = kHwpxMaxArchiveBytes;
  size_t expanded_bytes = kHwpxMaxExpandedBytes;
  size_t entries = kHwpxMaxEntries;
  size_t part_bytes = kHwpxMaxPartBytes;
  size_t part_markup = kHwpxMaxPartMarkup;
  size_t depth = kHwpxMaxDepth;
  // The whole document's budget over all parts and the later layout; none: only the caps above.
  std::shared_ptr<DocumentBudget> budget;
};

class HwpxDocument {
 public:
  ~HwpxDocument();
  HwpxDocument(HwpxDocument&&) noexcept;
  HwpxDocument& operator=(HwpxDocument&&) noexcept;

  // Knows the document by its content: nullopt for a binary HWP, a damaged or oversized archive,
  // an XML part past the limits, or an archive without a parsable section.
  static std::optional<HwpxDocument> fromBytes(const std::string& bytes, const HwpxLimits& limits = {});

  size_t sectionCount() const;
  // The plain text: paragraphs end with CR LF, table cells give one line per paragraph.
  std::string text() const;
  // Text put in by the next three passes xmlSafeText first.
  // Every occurrence, also across runs; CR LF (or LF) in the replacement starts new paragraphs
  // that keep the paragraph's properties. Returns the number replaced.
  int replaceAll(const std::string& find, const std::string& replacement, bool match_case);
  // Sets the text of every field and every table cell of that name; line breaks stay inside the
  // field, and become the cell's whole text.
  bool putFieldText(const std::string& name, const std::string& text);
  // The names of the fields one can type into and of the named cells, once each, in order.
  std::vector<std::string> fieldNames() const;
  // Appends at the end of the last section.
  void appendText(const std::string& text);
  // 0 (left), 1 (left and right) or 2 (top); nullopt when the section gives none.
  std::optional<int> gutterType(size_t section) const;
  void setGutterType(size_t section, int value);
  // Hands the parsed header (an empty node when the archive has none) and the section roots, in
  // order, to a reader such as the page layout; valid only during the call.
  void readXml(const std::function<void(const pugi::xml_node& header, const std::vector<pugi::xml_node>& sections)>&
                   reader) const;
  // The archive: `mimetype` first and stored, unchanged entries with their bytes.
  std::optional<std::string> toBytes() const;
  // The budget the document was opened with, for the stages after it; null without one.
  const std::shared_ptr<DocumentBudget>& budget() const;

 private:
  struct Impl;
  explicit HwpxDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrowan::hwp
