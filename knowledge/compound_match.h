#pragma once
// The full-text rows of a question whose parts include words standing in at least half the
// rows (학교 in 학교폭력전담기구). FTS5's bm25 gives such a part an IDF of 10⁻⁶, so that a row
// holding only such parts scores below 2.2 × 10⁻⁶ each; where the rows of the selective parts
// fill the limit above that, they are the whole query's first rows, read and scored without
// walking every row the common parts match.
#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

namespace kestrowan::knowledge {

struct FtsRow {
  std::string chunkId;
  double rank = 0;  // FTS5's bm25: negative, best first
};

// The rows `match` matches, ordered by rank, at most `limit`. Throws StoreError.
std::vector<FtsRow> rankedFtsRows(core::Connection& c, const std::string& match, int64_t limit);

struct CompoundRanking {
  std::vector<FtsRow> rows;
  // Read through the selective parts alone; the ranks are still the whole query's.
  bool selectiveAlone = false;
};

// The rows the query of every prefix text in `texts` ranks first, at most `limit`, in its order
// (equal ranks in the table's order). Throws StoreError.
CompoundRanking rankCompound(core::Connection& c, const std::vector<std::string>& texts, int64_t limit);

}  // namespace kestrowan::knowledge
