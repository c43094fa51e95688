#pragma once
// Functions of our own on the full-text table, registered per connection.
//
// A capped count of a phrase's rows, walked inside the full-text module rather than one
// statement step per row.
//
// The whole query's bm25 for the rows of its selective parts alone. A part matching at least
// half the rows has FTS5's clamped IDF (10⁻⁶), so its weight in a row needs only how often it
// stands there, read from the row's own text; FTS5's own bm25 would first walk every row it
// matches to count them. The sum runs over the whole query's parts in its order with FTS5's
// formula, so each score is the one its query gives, bit for bit.
#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

namespace kestrowan::knowledge {

// Registers both on `c`; false when the full-text module cannot be reached.
bool registerFtsFunctions(core::Connection& c);

// One prefix query of a whole query, in its order.
struct RankedPart {
  enum class Kind {
    kMatched,  // in the MATCH the rows are read through, in the same order
    kCommon,   // in at least half the rows, and not in the MATCH
    kAbsent,   // in no row
  };
  Kind kind = Kind::kAbsent;
  std::string text;  // a common part's text
};

struct RankPlan {
  std::vector<RankedPart> parts;
  int64_t common_rows = 0;  // the rows each common part was counted to match, at least
};

struct PlannedRow {
  int64_t rowid = 0;
  std::string chunkId;
  double rank = 0;  // the whole query's bm25: negative, best first
};

// Every row `match` (the matched parts of `plan`) matches, with the rank the whole query gives
// it, in the table's order. Throws StoreError, also when a part cannot be weighed as `plan` says
// (the rows have changed since it was counted, or a text the shortcut cannot read).
std::vector<PlannedRow> rankByPlan(core::Connection& c, const std::string& match, const RankPlan& plan);

// Rows the phrase `match` matches, up to `cap`; nullopt without the function on `c`. Throws
// StoreError when the count fails.
class PhraseCounter {
 public:
  explicit PhraseCounter(core::Connection& c);
  PhraseCounter(const PhraseCounter&) = delete;
  PhraseCounter& operator=(const PhraseCounter&) = delete;
  ~PhraseCounter();
  bool ready() const { return stmt_ != nullptr; }
  int64_t count(const std::string& match, int64_t cap);

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kestrowan::knowledge
