#include "knowledge/compound_match.h"

#include <algorithm>
#include <unordered_map>

#include "knowledge/prefix_counts.h"

namespace kestrowan::knowledge {
namespace {

// FTS5's bm25: k1 1.2, and the IDF of a phrase in at least half the rows clamped to 10⁻⁶; a
// phrase's frequency term stays below k1 + 1.
constexpr double kClampedIdf = 1e-6;
constexpr double kMostFrequencyTerm = 1.2 + 1.0;
// Far above the rounding of sums of a few terms of order 1 to 100, far below any gap counted on.
constexpr double kRounding = 1e-9;
// The most rows holding a selective part whose whole scores are read to order them.
constexpr int64_t kMostRescored = 4096;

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
// out is wider, and the last kept is above what a row of common parts alone can score. With
// `whole` the scores are already the whole query's: equal ones are its ties (in no defined
// order), and only gaps too narrow to tell from rounding fail.
bool orderHolds(const std::vector<FtsRow>& rows, int64_t limit, double share, bool whole = false) {
  if (static_cast<int64_t>(rows.size()) < limit || limit <= 0) return false;
  const auto score = [&](size_t i) { return -rows[i].rank; };
  const size_t kept = static_cast<size_t>(limit);
  for (size_t i = 0; i + 1 < rows.size() && i < kept; ++i) {
    const double gap = score(i) - score(i + 1);
    if (whole ? gap != 0 && gap < kRounding : gap < share + kRounding) return false;
  }
  return score(kept - 1) >= share + kRounding;
}

// The whole query's score of every row holding a selective part, best first. The query of the
// selective parts AND the whole one scores each such row its selective share plus its whole
// score (each phrase counts once per place it stands), so the whole score is the one less the
// other; only those rows are ranked, not every row a common part matches.
std::vector<FtsRow> wholeScoresOfSelectiveRows(core::Connection& c, const std::vector<std::string>& selective,
                                               const std::vector<std::string>& texts, int64_t rows) {
  std::unordered_map<int64_t, double> selective_rank;
  {
    auto stmt = c.prepare("SELECT rowid, rank FROM rag_fts WHERE rag_fts MATCH ? LIMIT ?");
    stmt.bindAll(joined(selective), rows);
    while (stmt.step()) selective_rank.emplace(stmt.integer(0), stmt.real(1));
  }
  std::vector<FtsRow> out;
  auto stmt = c.prepare("SELECT rowid, chunk_id, rank FROM rag_fts WHERE rag_fts MATCH ? LIMIT ?");
  stmt.bindAll("(" + joined(selective) + ") AND (" + joined(texts) + ")", rows);
  while (stmt.step()) {
    const auto it = selective_rank.find(stmt.integer(0));
    if (it == selective_rank.end()) return {};  // not the rows counted: the whole query decides
    out.push_back({stmt.text(1), stmt.real(2) - it->second});
  }
  if (out.size() != selective_rank.size()) return {};
  std::stable_sort(out.begin(), out.end(), [](const FtsRow& a, const FtsRow& b) { return a.rank < b.rank; });
  return out;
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
  int64_t selective_rows = 0;  // at least the rows holding a selective part, at most their sum
  for (const std::string& text : texts) {
    const int64_t n = counter.count(text);
    if (n >= half) {
      ++common;
    } else if (n > 0) {
      selective.push_back(text);
      selective_rows += n;
    }
  }
  if (!counter.allTold() || common == 0 || selective.empty() || selective_rows < limit) return whole();
  const double share = static_cast<double>(common) * kClampedIdf * kMostFrequencyTerm;
  std::vector<FtsRow> ranked = rankedFtsRows(c, joined(selective), limit + 1);
  if (orderHolds(ranked, limit, share)) {
    ranked.resize(static_cast<size_t>(limit));
    return {std::move(ranked), true};
  }
  // Selective rows too close for that (alike rows tie): their whole scores decide, read where
  // few enough rows hold a selective part.
  if (selective_rows > kMostRescored) return whole();
  std::vector<FtsRow> rescored = wholeScoresOfSelectiveRows(c, selective, texts, selective_rows);
  if (!orderHolds(rescored, limit, share, true)) return whole();
  rescored.resize(static_cast<size_t>(limit));
  return {std::move(rescored), true};
}

}  // namespace kestrowan::knowledge
