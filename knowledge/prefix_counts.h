#pragma once
// Capped counts of the rows a prefix query matches, on one connection with its two statements
// prepared once. Counted in the texts' sorted order, each count reads index pages next to the
// last one's, which the connection still holds: in the question's order every count read its
// pages anew.
#include <cstdint>
#include <optional>
#include <string>

#include "core/store.h"
#include "knowledge/fts_functions.h"

namespace kestrowan::knowledge {

// Sees the count statements (tests).
class CountSeam {
 public:
  virtual ~CountSeam() = default;
  virtual void prepared(const core::Connection& c) = 0;
  virtual void counting(const core::Connection& c, const std::string& text) = 0;
  // A prefix counted after the rest, once the choice of the rarest reached it.
  virtual void resolving(const core::Connection&, const std::string&) {}
};

class PrefixCounter {
 public:
  PrefixCounter(core::Connection& c, int64_t cap, CountSeam* seam = nullptr);
  // Rows of `rag_fts` the prefix query of `text` matches, up to the cap; the cap when it cannot
  // be told.
  int64_t count(const std::string& text);
  // Its two steps: the rows holding `text` as a whole word (seen by the seam), at most its
  // prefix count, which is then needed only below the cap; and that prefix count.
  int64_t wholeWordRows(const std::string& text);
  int64_t prefixRows(const std::string& text);
  // Whether every count so far was told, none taken as the cap for a failure.
  bool allTold() const { return told_; }

 private:
  int64_t countWith(core::Statement& stmt, const std::string& match);
  void prepare();
  // What `count` tells, or the cap (marked untold) when the statements cannot be had or fail.
  template <typename Count>
  int64_t told(Count&& count);

  core::Connection& c_;
  const int64_t cap_;
  CountSeam* seam_;
  bool tried_ = false;
  bool told_ = true;
  std::optional<core::Statement> stmt_;
  std::optional<PhraseCounter> phrases_;  // whole words' rows, walked inside the full-text module
};

}  // namespace kestrowan::knowledge
