#pragma once
// The document the engine works on, known by its content: an HWPX archive, or a binary HWP 5.x
// file seen through the same document model (hwp5_hwpx_view.h). Text, fields, replacing and
// page layout work alike on both; each is saved in its own format.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hwp/hwp5_document.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::hwp {

class EngineDocument {
 public:
  ~EngineDocument();
  EngineDocument(EngineDocument&&) noexcept;
  EngineDocument& operator=(EngineDocument&&) noexcept;

  // nullopt for a file the engine cannot read: damaged, locked, of another kind, or past
  // `budget` (then spent, with its reason) at any stage.
  static std::optional<EngineDocument> fromBytes(const std::string& bytes,
                                                 std::shared_ptr<DocumentBudget> budget = nullptr);

  bool isBinaryHwp() const;
  size_t sectionCount() const;
  std::string text() const;
  int replaceAll(const std::string& find, const std::string& replacement, bool match_case);
  bool putFieldText(const std::string& name, const std::string& text);
  void appendText(const std::string& text);
  // The names of the document's fields (click-here fields and the like), once each, in order.
  std::vector<std::string> fieldNames() const;
  std::optional<int> gutterType(size_t section) const;
  void setGutterType(size_t section, int value);
  // The document in the engine's model, for page layout; rebuilt after changes.
  const HwpxDocument& model() const;
  // "HWP": the document in its own format (an HWPX stays HWPX); "HWPX": as an HWPX archive.
  std::optional<std::string> toBytes(const std::string& format) const;

 private:
  EngineDocument();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrowan::hwp
