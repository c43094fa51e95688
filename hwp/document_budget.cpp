/*
 * Tallies charges in one atomic counter; a set stop mark ends the work too, and its reason comes
 * before the one for size.
 */
#include "hwp/document_budget.h"

namespace kestrowan::hwp {

bool DocumentBudget::charge(uint64_t bytes, const char* stage) {
  if (on_charge_) on_charge_();
  const uint64_t before = used_.fetch_add(bytes);
  // With a limit of 100, charges of 90 and 20 name the second one's stage; a third finds 110
  // already counted and leaves the name alone.
  if (before <= limit_ && before + bytes > limit_) spent_at_ = stage;
  return !spent();
}

bool DocumentBudget::spent() const { return used_ > limit_ || (stop_ && stop_->load()); }

std::string DocumentBudget::reason() const {
  if (stop_ && stop_->load()) return kDocumentStopped;
  if (used_ > limit_) return kDocumentTooLarge;
  return "";
}

}  // namespace kestrowan::hwp
