#pragma once
// A question answered with the best chunks: full text and vectors over one snapshot, joined by
// weighted reciprocal-rank fusion, at most three hits per document title.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "knowledge/prefix_counts.h"
#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

struct RAGSearchResult {
  std::string DocID;
  std::string DocTitle;
  std::string SourceType;
  std::string DisplayText;
  std::string HeadingContext;
  double Score = 0;
  bool IsSemantic = false;
};
void to_json(base::Json& j, const RAGSearchResult& r);
// The members keep the search's own names; the keys are the page's.
KESTROWAN_RECORD_SHAPE(RAGSearchResult, base::key<std::string>("doc_id"), base::key<std::string>("doc_title"),
                       base::key<std::string>("source_type"), base::key<std::string>("display_text"),
                       base::key<std::string>("heading_context"), base::key<double>("score"),
                       base::key<bool>("is_semantic"))

struct scored {
  const cachedChunk* c = nullptr;
  double bm25 = 0;
  double sem = 0;
  double fusionScore = 0;
};

inline constexpr int kDefaultTopK = 5;
inline constexpr int kMaxTopK = 10;
inline constexpr int kFtsRowLimit = 100;
inline constexpr double kSemanticThreshold = 0.45;
inline constexpr double kRRFConstant = 61;  // on 0-based positions
inline constexpr double kFtsWeight = 1.3;
inline constexpr double kVectorWeight = 1.0;
inline constexpr size_t kFusedPerList = 50;
inline constexpr int kHitsPerTitle = 3;
// Prefix queries of one full-text search; a one-word question of 16 characters still fits whole.
inline constexpr size_t kMaxPrefixQueries = 16;

// The MATCH expression for a question; empty when no term is left. Reaches SQLite only bound.
// Past the bound it keeps the first prefix queries.
std::string buildFtsQuery(const std::string& question);
// The matches a long question's full-text query may rank, summed over the words it keeps.
inline constexpr int64_t kRankedMatches = 16384;
// The prefix queries of a question, each once, in order: what the bounded query chooses among.
std::vector<std::string> ftsPrefixTexts(const std::string& question);
// The same as buildFtsQuery, except that a question past the bound keeps the prefix queries
// matching fewest rows by `matches` (a capped count, one per text; 0 leaves the query out), in
// the question's order: up to the bound, and no more than keep the matches to rank within a
// budget (the rarest always stays). Within the bound the counts are not looked at.
std::string boundedFtsQuery(const std::vector<std::string>& texts, const std::vector<int64_t>& matches);
std::string boundedFtsQuery(const std::string& question, const std::function<int64_t(const std::string&)>& matches);
// Rows of the full-text table (`rag_fts`) the prefix query of `text` matches, counted up to
// `cap`, where counting stops; the cap when it cannot be told. Past the budget every count is
// the same: a word there is kept only when all are, and then the first of them.
int64_t prefixMatches(core::Connection& c, const std::string& text, int64_t cap = kRankedMatches + 1);
// The counts of `texts`, spread over `own` and the connections of `more` free at once, leaving
// one of them to be had by another search; `seam` sees the count statements (tests). Past the
// bound, a count the choice of the rarest never reaches may be a bound from below, which gives
// boundedFtsQuery the same choice.
std::vector<int64_t> prefixMatchesSpread(core::Connection& own, SearchConnections& more,
                                         const std::vector<std::string>& texts, int64_t cap = kRankedMatches + 1,
                                         CountSeam* seam = nullptr);
// The query-vector cache key: trimmed, lower case.
std::string queryCacheKey(const std::string& question);

// Steps 9 to 11 on ranked lists (best first): fused, sorted, limited per title.
std::vector<RAGSearchResult> fuseAndPick(const std::vector<scored>& fts, const std::vector<scored>& vec, bool hasVector,
                                         int topK);

class HybridSearch {
 public:
  explicit HybridSearch(RagSlot& slot) : slot_(slot) {}
  // Throws core::OpError only when the engine is missing.
  std::vector<RAGSearchResult> SearchKnowledge(const std::string& query, int topK);

 private:
  RagSlot& slot_;
};

}  // namespace kestrowan::knowledge
