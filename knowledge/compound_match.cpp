#include "knowledge/compound_match.h"

#include <algorithm>
#include <optional>

#include "knowledge/fts_functions.h"
#include "knowledge/prefix_counts.h"

namespace kestrowan::knowledge {
namespace {

// FTS5's bm25: a phrase's frequency term stays below k1 + 1, and the IDF of a phrase in at least
// half the rows is clamped to 10⁻⁶.
constexpr double kClampedIdf = 1e-6;
constexpr double kMostFrequencyTerm = 1.2 + 1.0;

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

// The whole query's first `limit` rows when every one of them holds a selective part, else none.
// Only the selective parts' rows are read, each scored as the whole query scores it; a row of
// common parts alone scores below `share`.
std::optional<std::vector<FtsRow>> selectiveRows(core::Connection& c, const std::vector<std::string>& texts,
                                                  int64_t limit) {
  const int64_t rows = fullTextRows(c);
  // A part matching this many rows or more has the clamped IDF.
  const int64_t half = (rows + 1) / 2;
  if (half <= 0) return std::nullopt;
  PrefixCounter counter(c, half);
  RankPlan plan;
  plan.common_rows = half;
  std::vector<std::string> selective;
  size_t common = 0;
  int64_t selective_rows = 0;  // at most the rows holding a selective part
  for (const std::string& text : texts) {
    const int64_t n = counter.count(text);
    RankedPart part;
    if (n >= half) {
      part.kind = RankedPart::Kind::kCommon;
      part.text = text;
      ++common;
    } else if (n > 0) {
      part.kind = RankedPart::Kind::kMatched;
      selective.push_back(text);
      selective_rows += n;
    }
    plan.parts.push_back(std::move(part));
  }
  if (!counter.allTold() || common == 0 || selective.empty() || selective_rows < limit) {
    return std::nullopt;
  }
  std::vector<PlannedRow> scored = rankByPlan(c, joined(selective), plan);
  if (static_cast<int64_t>(scored.size()) < limit) return std::nullopt;
  // Best first; equal scores in the table's order, as FTS5's sort leaves them.
  std::stable_sort(scored.begin(), scored.end(), [](const PlannedRow& a, const PlannedRow& b) {
    return a.rank < b.rank || (a.rank == b.rank && a.rowid < b.rowid);
  });
  const double share = static_cast<double>(common) * kClampedIdf * kMostFrequencyTerm;
  // Above the most a row of common parts alone can score, rounding included.
  if (!(-scored[static_cast<size_t>(limit) - 1].rank > share * (1 + 1e-9))) return std::nullopt;
  std::vector<FtsRow> out;
  out.reserve(static_cast<size_t>(limit));
  for (size_t i = 0; i < static_cast<size_t>(limit); ++i) out.push_back({std::move(scored[i].chunkId), scored[i].rank});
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
  if (texts.size() >= 2 && limit > 0) {
    try {
      // The counts and the rows they choose from one snapshot of the table.
      core::Transaction snapshot(c, core::Transaction::Kind::kDeferred);
      if (auto rows = selectiveRows(c, texts, limit)) return {std::move(*rows), true};
    } catch (const core::StoreError&) {
      // Not to be told this way: the whole query answers.
    }
  }
  return {rankedFtsRows(c, joined(texts), limit), false};
}

}  // namespace kestrowan::knowledge
