#pragma once
// What one document may cost the engine over all its stages (inflated bytes, records, parsed
// nodes, the view of a binary file, the layout's lines), and the mark of a caller that gave up.
// Each stage charges before it holds the memory and ends early once the budget is spent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrowan::hwp {

// Parse and layout of one document stay within this, so a school PC of 4 GB keeps the program.
inline constexpr uint64_t kDocumentBudgetBytes = 512ull << 20;
inline constexpr char kDocumentTooLarge[] = "문서가 너무 커서 열 수 없습니다";
inline constexpr char kDocumentStopped[] = "작업이 취소되었습니다";

// What the stages charge beyond the bytes they keep: a parsed XML node, a binary record, and the
// layout of one byte of paragraph text (pango's lines, runs and glyphs).
inline constexpr uint64_t kXmlNodeCost = 64;
inline constexpr uint64_t kHwp5RecordCost = 64;
inline constexpr uint64_t kLayoutByteCost = 40;

class DocumentBudget {
 public:
  using StopMark = std::shared_ptr<const std::atomic<bool>>;

  explicit DocumentBudget(uint64_t bytes = kDocumentBudgetBytes, StopMark stop = nullptr,
                          std::function<void()> on_charge = nullptr)
      : limit_(bytes), stop_(std::move(stop)), on_charge_(std::move(on_charge)) {}

  // Counts `bytes` of `stage` against the budget; false once it is spent or the caller gave up.
  bool charge(uint64_t bytes, const char* stage = "");
  // True once the budget is spent or the caller gave up.
  bool spent() const;
  // Why the document was refused: kDocumentTooLarge, kDocumentStopped or "".
  std::string reason() const;
  uint64_t used() const { return used_; }
  // The stage whose charge first passed the budget ("" while it holds).
  std::string spentAt() const { return spent_at_.load(); }
  // The same limit and stop mark with nothing spent, for a model rebuilt after an edit.
  std::shared_ptr<DocumentBudget> renewed() const {
    return std::make_shared<DocumentBudget>(limit_, stop_, on_charge_);
  }
  uint64_t remaining() const { return used_ >= limit_ ? 0 : limit_ - used_; }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  std::atomic<const char*> spent_at_{""};
  const StopMark stop_;
  // For tests: a stage that takes its time.
  const std::function<void()> on_charge_;
};

// Charges `budget` when there is one; true without.
inline bool chargeBudget(DocumentBudget* budget, uint64_t bytes, const char* stage) {
  return !budget || budget->charge(bytes, stage);
}

}  // namespace kestrowan::hwp
