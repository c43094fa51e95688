#include "knowledge/prefix_counts.h"

#include <algorithm>

namespace kestrowan::knowledge {

PrefixCounter::PrefixCounter(core::Connection& c, int64_t cap, CountSeam* seam) : c_(c), cap_(cap), seam_(seam) {}

void PrefixCounter::prepare() {
  tried_ = true;
  try {
    stmt_.emplace(c_.prepare("SELECT count(*) FROM (SELECT 1 FROM rag_fts WHERE rag_fts MATCH ? LIMIT ?)"));
    phrases_.emplace(c_);
    if (!phrases_->ready()) phrases_.reset();
    if (seam_) seam_->prepared(c_);
  } catch (const core::StoreError&) {
    stmt_.reset();  // cannot be told: every count is the cap
  }
}

int64_t PrefixCounter::countWith(core::Statement& stmt, const std::string& match) {
  stmt.reset();
  stmt.bindAll(match, cap_);
  const int64_t n = stmt.step() ? stmt.integer(0) : cap_;
  stmt.reset();
  return n;
}

int64_t PrefixCounter::count(const std::string& text) {
  const int64_t whole = wholeWordRows(text);
  return whole >= cap_ ? cap_ : prefixRows(text);
}

template <typename Count>
int64_t PrefixCounter::told(Count&& count) {
  if (!tried_) prepare();
  if (!stmt_) {
    told_ = false;
    return cap_;
  }
  try {
    return count();
  } catch (const core::StoreError&) {
    stmt_->reset();
    told_ = false;
    return cap_;  // every such word counts alike and the first ones stay
  }
}

int64_t PrefixCounter::wholeWordRows(const std::string& text) {
  return told([&] {
    if (seam_) seam_->counting(c_, text);
    // The rows holding the text as whole words are fewer than its prefix matches and are read
    // in order, so that count stops at the cap: a word in nearly every row is not walked through
    // (merging every list a prefix covers is most of a long question's time).
    const std::string word = "\"" + text + "\"";
    return std::min(cap_, phrases_ ? phrases_->count(word, cap_) : countWith(*stmt_, word));
  });
}

int64_t PrefixCounter::prefixRows(const std::string& text) {
  return told([&] { return countWith(*stmt_, "\"" + text + "\"*"); });
}

}  // namespace kestrowan::knowledge
