/*
 * Holds one open document and hides which of two formats it came in. For a binary file the
 * Hwp5Document is the source: edits go to it, and the HWPX model is a view that is dropped after
 * an edit and rebuilt by the next call that needs it. For an HWPX archive the model is the
 * document itself and is edited in place. Const calls may rebuild the view, so calls from several
 * threads need a lock around them.
 */
#include "hwp/engine_document.h"

#include <pugixml.hpp>

#include <algorithm>

#include "hwp/hwp5_hwpx_view.h"

namespace kestrowan::hwp {

namespace {

HwpxLimits limitsWith(std::shared_ptr<DocumentBudget> budget) {
  HwpxLimits limits;
  limits.budget = std::move(budget);
  return limits;
}

}  // namespace

struct EngineDocument::Impl {
  std::optional<Hwp5Document> hwp5;
  // The HWPX document itself, or the model of the binary one (empty while stale).
  mutable std::optional<HwpxDocument> hwpx;
  std::shared_ptr<DocumentBudget> budget;

  // The reference lasts only until the next edit of a binary document, which drops the view. An
  // empty hwpx implies that hwp5 is set, since fromBytes refuses a document without a model and
  // only changed() empties it later.
  HwpxDocument& model() const {
    if (!hwpx) {
      // A rebuild after an edit gets the whole budget again; the caller's stop mark stays.
      std::shared_ptr<DocumentBudget> again = budget ? budget->renewed() : nullptr;
      hwpx = HwpxDocument::fromBytes(hwp5ToHwpx(*hwp5, again.get()), limitsWith(again));
    }
    // An edit that took the model past its limits leaves an empty page, never none.
    if (!hwpx) hwpx = HwpxDocument::fromBytes(hwp5EmptyHwpx());
    return *hwpx;
  }
  void changed() {
    // Must do nothing for an HWPX archive, where a reset would throw away the document and its
    // edits.
    if (hwp5) hwpx.reset();
  }
};

EngineDocument::EngineDocument() : impl_(std::make_unique<Impl>()) {}
// Defined here because Impl is complete only in this file, which unique_ptr needs to delete it.
EngineDocument::~EngineDocument() = default;
EngineDocument::EngineDocument(EngineDocument&&) noexcept = default;
EngineDocument& EngineDocument::operator=(EngineDocument&&) noexcept = default;

std::optional<EngineDocument> EngineDocument::fromBytes(const std::string& bytes, std::shared_ptr<DocumentBudget> budget) {
  EngineDocument doc;
  doc.impl_->budget = budget;
  if (Hwp5Document::looksLikeHwp5(bytes)) {
    Hwp5Limits limits;
    limits.budget = budget;
    doc.impl_->hwp5 = Hwp5Document::fromBytes(bytes, limits);
    if (!doc.impl_->hwp5) return std::nullopt;
    // The view is built at once on the same budget, so a binary file whose view does not fit is
    // refused on opening, not at the first read.
    doc.impl_->hwpx = HwpxDocument::fromBytes(hwp5ToHwpx(*doc.impl_->hwp5, budget.get()), limitsWith(budget));
  } else {
    doc.impl_->hwpx = HwpxDocument::fromBytes(bytes, limitsWith(budget));
  }
  if (!doc.impl_->hwpx) return std::nullopt;
  return doc;
}

bool EngineDocument::isBinaryHwp() const { return impl_->hwp5.has_value(); }

size_t EngineDocument::sectionCount() const { return impl_->model().sectionCount(); }

std::string EngineDocument::text() const { return impl_->model().text(); }

int EngineDocument::replaceAll(const std::string& find, const std::string& replacement, bool match_case) {
  if (!impl_->hwp5) return impl_->hwpx->replaceAll(find, replacement, match_case);
  const int n = impl_->hwp5->replaceAll(find, replacement, match_case);
  // Without a match the view still holds and a costly rebuild is spared.
  if (n) impl_->changed();
  return n;
}

bool EngineDocument::putFieldText(const std::string& name, const std::string& text) {
  if (!impl_->hwp5) return impl_->hwpx->putFieldText(name, text);
  const bool found = impl_->hwp5->putFieldText(name, text);
  if (found) impl_->changed();
  return found;
}

void EngineDocument::appendText(const std::string& text) {
  if (!impl_->hwp5) return impl_->hwpx->appendText(text);
  impl_->hwp5->appendText(text);
  impl_->changed();
}

std::vector<std::string> EngineDocument::fieldNames() const {
  return impl_->hwp5 ? impl_->hwp5->fieldNames() : impl_->hwpx->fieldNames();
}

std::optional<int> EngineDocument::gutterType(size_t section) const {
  return impl_->hwp5 ? impl_->hwp5->gutterType(section) : impl_->hwpx->gutterType(section);
}

void EngineDocument::setGutterType(size_t section, int value) {
  if (!impl_->hwp5) return impl_->hwpx->setGutterType(section, value);
  impl_->hwp5->setGutterType(section, value);
  impl_->changed();
}

const HwpxDocument& EngineDocument::model() const { return impl_->model(); }

std::optional<std::string> EngineDocument::toBytes(const std::string& format) const {
  // A binary document asked for any format but "HWP" is written from its view, as an HWPX archive.
  if (impl_->hwp5 && format == "HWP") return impl_->hwp5->toBytes();
  return impl_->model().toBytes();
}

}  // namespace kestrowan::hwp
