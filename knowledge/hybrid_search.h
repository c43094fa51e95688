#pragma once
// A question answered with the best chunks: full text and vectors over one snapshot, joined by
// weighted reciprocal-rank fusion, at most three hits per document title.
#include <string>
#include <vector>

#include "base/json.h"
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
std::string buildFtsQuery(const std::string& question);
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
