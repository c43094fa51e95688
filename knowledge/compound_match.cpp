#include "knowledge/compound_match.h"

#include "knowledge/prefix_counts.h"

namespace kestrowan::knowledge {
namespace {

// FTS5's bm25: k1 1.2, and the IDF of a phrase in at least half the rows clamped to 10⁻⁶; a
// phrase's frequency term stays below k1 + 1.
constexpr double kClampedIdf = 1e-6;
constexpr double kMostFrequencyTerm = 1.2 + 1.0;
// Far above the rounding of sums of a few terms of order 1 to 100, far below any gap counted on.
constexpr double kRounding = 1e-9;

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += " OR ";
    out += "\"" + texts[i] + "\"*";
  }
  return out;
}

int64_t fullTextRows(core::Connection& c) {
  // One small row per document: counted without reading the texts.
  auto stmt = c.prepare("SELECT count(*) FROM rag_fts_docsize");
  return stmt.step() ? stmt.integer(0) : 0;
}

// Whether the common parts' share, below `share` for every row, can change neither which rows
// come first nor their order: every gap among the selective rows kept and the first one left
// out is wider, and the last kept is above what a row of common parts alone can score.
bool orderHolds(const std::vector<FtsRow>& rows, int64_t limit, double share) {
  if (static_cast<int64_t>(rows.size()) < limit || limit <= 0) return false;
  const auto score = [&](size_t i) { return -rows[i].rank; };
  const size_t kept = static_cast<size_t>(limit);
  for (size_t i = 0; i + 1 < rows.size() && i < kept; ++i) {
    if (score(i) - score(i + 1) < share + kRounding) return false;
  }
  return score(kept - 1) >= share + kRounding;
}

}  // namespace

std::vector<FtsRow> rankedFtsRows(core::Connection& c, const std::string& match, int64_t limit) {
  auto stmt = c.prepare("SELECT chunk_id, rank FROM rag_fts WHERE rag_fts MATCH ? ORDER BY rank LIMIT ?");
  stmt.bindAll(match, limit);
  std::vector<FtsRow> rows;
  while (stmt.step()) rows.push_back({stmt.text(0), stmt.real(1)});
  return rows;
}

CompoundRanking rankCompound(core::Connection& c, const std::vector<std::string>& texts, int64_t limit) {
  const auto whole = [&] { return CompoundRanking{rankedFtsRows(c, joined(texts), limit), false}; };
  if (texts.size() < 2) return whole();
  int64_t rows = 0;
  try {
    rows = fullTextRows(c);
  } catch (const core::StoreError&) {
    return whole();
  }
  // A part matching this many rows or more has the clamped IDF.
  const int64_t half = (rows + 1) / 2;
  if (half <= 0) return whole();
  PrefixCounter counter(c, half);
  std::vector<std::string> selective;
  size_t common = 0;
  for (const std::string& text : texts) {
    const int64_t n = counter.count(text);
    if (n >= half) {
      ++common;
    } else if (n > 0) {
      selective.push_back(text);
    }
  }
  if (!counter.allTold() || common == 0 || selective.empty()) return whole();
  std::vector<FtsRow> ranked = rankedFtsRows(c, joined(selective), limit + 1);
  if (!orderHolds(ranked, limit, static_cast<double>(common) * kClampedIdf * kMostFrequencyTerm)) return whole();
  ranked.resize(static_cast<size_t>(limit));
  return {std::move(ranked), true};
}

}  // namespace kestrowan::knowledge
