#pragma once
// A binary HWP 5.x document held in memory: the compound file, its DocInfo and section records
// unpacked. Edits change only paragraph text records and what depends on their length (the
// paragraph header's count, character-shape, line and range positions); every stream no edit
// touched is written back with its bytes unchanged.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hwp/hwp5_compound_file.h"
#include "hwp/document_budget.h"
#include "hwp/hwp5_records.h"

namespace kestrowan::hwp {

struct Hwp5Paragraph;

struct Hwp5Limits {
  size_t file_bytes = 256u << 20;
  size_t expanded_bytes = 512u << 20;
  size_t records = 4'000'000;
  size_t sections = 1000;
  // One stream, inflated: a deflate bomb stops here, not at the whole file's cap.
  size_t stream_bytes = 64u << 20;
  // The whole document's budget, shared with its view and layout; none: only the caps above.
  std::shared_ptr<DocumentBudget> budget;
};

class Hwp5Document {
 public:
  // nullopt for anything but a readable HWP 5.x document: another format, damage beyond the
  // limits, and documents locked with a password, for distribution only or by rights management.
  static std::optional<Hwp5Document> fromBytes(const std::string& bytes, const Hwp5Limits& limits = {});
  static bool looksLikeHwp5(const std::string& bytes);

  size_t sectionCount() const { return sections_.size(); }
  const std::vector<Hwp5Record>& docInfo() const { return doc_info_; }
  const std::vector<Hwp5Record>& section(size_t i) const { return sections_[i].records; }

  // Every occurrence of `find` in paragraph text, tables included; CR LF or LF in the
  // replacement becomes a line break inside the paragraph. Returns the number replaced.
  int replaceAll(const std::string& find, const std::string& replacement, bool match_case);
  // The text of every click-here field and every table cell of that name; false when there is
  // none.
  bool putFieldText(const std::string& name, const std::string& text);
  // The names of the document's fields, once each, in order.
  std::vector<std::string> fieldNames() const;
  // Appends at the end of the last paragraph of the last section.
  void appendText(const std::string& text);
  std::optional<int> gutterType(size_t section) const;
  void setGutterType(size_t section, int value);

  std::string toBytes() const;

 private:
  struct Section {
    std::string path;
    std::vector<Hwp5Record> records;
    bool dirty = false;
  };
  Hwp5Document() = default;
  // The ranges of a paragraph's text units to replace, in order and apart.
  using RangeFinder = std::function<std::vector<std::pair<size_t, size_t>>(
      const std::vector<Hwp5Record>& records, const Hwp5Paragraph& paragraph, const std::u16string& units)>;
  int editEveryParagraph(const RangeFinder& find, const std::u16string& with);
  // Replaces the given ranges of the paragraph's text units (in order, apart) with `with`, and
  // moves what depends on the positions.
  void editParagraph(Section& s, size_t header, std::vector<std::pair<size_t, size_t>> ranges, const std::u16string& with);
  // Joins the paragraphs that each field of that name spans into its first, where that moves no
  // control.
  void joinSpanningFields(const std::string& name);
  // The join for the first such field of the paragraph whose header is at `header`; false when
  // it has none.
  bool joinFieldAt(Section& s, size_t header, const std::string& name);
  // Makes `with` the whole text of every cell of that name; returns how many.
  int putCellText(const std::string& name, const std::u16string& with);

  CompoundFile file_;
  bool compressed_ = false;
  std::vector<Hwp5Record> doc_info_;
  std::vector<Section> sections_;
};

// A field's name, from the parameter set that follows its control header; "" when none.
std::string hwp5FieldName(const std::vector<Hwp5Record>& records, size_t ctrl_header);
// A table cell's name, from its list header; "" when none.
std::string hwp5CellName(const Hwp5Record& list_header);
// The list headers of the named table cells, in order.
std::vector<size_t> hwp5NamedCells(const std::vector<Hwp5Record>& records);

}  // namespace kestrowan::hwp
