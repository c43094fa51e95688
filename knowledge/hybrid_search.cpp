#include "knowledge/hybrid_search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <queue>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8_text.h"
#include "core/op_error.h"
#include "knowledge/compound_match.h"
#include "knowledge/prefix_counts.h"
#include "knowledge/text_fields.h"
#include "knowledge/vector_scan.h"

namespace kestrowan::knowledge {
namespace {

std::vector<std::string> runes(const std::string& text) {
  std::vector<std::string> out;
  std::string rest = text;
  while (!rest.empty()) {
    std::string one = base::truncateRunes(rest, 1);
    if (one.empty()) one = rest.substr(0, 1);
    rest.erase(0, one.size());
    out.push_back(std::move(one));
  }
  return out;
}

std::string prefixQuery(const std::string& text) { return "\"" + text + "\"*"; }

// Without quotes and apostrophes, and without control characters, which SQLite refuses in a
// MATCH (a NUL cuts the query short); the blanks among them that separate words stay.
std::string ftsCleanQuestion(const std::string& question) {
  std::string out;
  out.reserve(question.size());
  for (size_t i = 0; i < question.size(); ++i) {
    const unsigned char c = question[i];
    if (c == '"' || c == '\'') continue;
    if ((c < 0x20 && !isAsciiSpace(question[i])) || c == 0x7f) continue;
    // U+0080 to U+009F, the C1 controls.
    if (c == 0xc2 && i + 1 < question.size() && static_cast<unsigned char>(question[i + 1]) < 0xa0 &&
        static_cast<unsigned char>(question[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

void addRRF(std::unordered_map<std::string_view, scored>& byId, const std::vector<scored>& list, double weight) {
  for (size_t r = 0; r < list.size() && r < kFusedPerList; ++r) {
    scored& s = byId.try_emplace(list[r].c->id, list[r]).first->second;
    s.fusionScore += weight / (static_cast<double>(r) + kRRFConstant);
  }
}

}  // namespace

void to_json(base::Json& j, const RAGSearchResult& r) {
  j = base::Json{{"doc_id", r.DocID},
                 {"doc_title", r.DocTitle},
                 {"source_type", r.SourceType},
                 {"display_text", r.DisplayText},
                 {"heading_context", r.HeadingContext},
                 {"score", r.Score},
                 {"is_semantic", r.IsSemantic}};
}

std::vector<std::string> ftsPrefixTexts(const std::string& question) {
  const auto terms = splitFields(ftsCleanQuestion(question));
  std::vector<std::string> parts;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& text) {
    if (seen.insert(text).second) parts.push_back(text);
  };
  if (terms.size() == 1 && base::runeCount(terms[0]) > 2) {
    add(terms[0]);
    const auto rs = runes(terms[0]);
    for (size_t i = 0; i + 1 < rs.size(); ++i) add(rs[i] + rs[i + 1]);
  } else {
    for (const auto& t : terms) {
      if (t.size() >= 2) add(t);
    }
  }
  return parts;
}

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += " OR ";
    out += prefixQuery(texts[i]);
  }
  return out;
}


}  // namespace

std::string buildFtsQuery(const std::string& question) {
  // Each prefix query costs a pass over its matches: repeats add nothing, and past the bound a
  // long question (a template name plus every filled value) only slows every reader.
  auto texts = ftsPrefixTexts(question);
  if (texts.size() > kMaxPrefixQueries) texts.resize(kMaxPrefixQueries);
  return joined(texts);
}

namespace {

// The positions of the texts a long question keeps: by count, rarest first (equal counts in the
// question's order), while the rows to rank stay within the budget; a text in no row is left
// out. Where `pending`, a count is only a bound from below, made exact by `resolve` once the
// choice reaches it: the texts past the choice's end need no more.
std::vector<size_t> rarestWithinBudget(std::vector<int64_t>& counts, std::vector<char>& pending,
                                       const std::function<void(size_t)>& resolve) {
  using Entry = std::pair<int64_t, size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0 || pending[i]) queue.emplace(counts[i], i);
  }
  std::vector<size_t> kept;
  int64_t rows = 0;
  // Where every word stands in nearly every row, one word is ranked, not sixteen over the
  // whole table.
  while (!queue.empty() && kept.size() < kMaxPrefixQueries) {
    const auto [n, i] = queue.top();
    if (pending[i]) {
      queue.pop();
      resolve(i);
      pending[i] = 0;
      if (counts[i] > 0) queue.emplace(counts[i], i);
      continue;
    }
    if (!kept.empty() && rows + n > kRankedMatches) break;
    queue.pop();
    kept.push_back(i);
    rows += n;
  }
  return kept;
}

}  // namespace

std::string boundedFtsQuery(const std::vector<std::string>& texts, const std::vector<int64_t>& matches) {
  if (texts.size() <= kMaxPrefixQueries) return joined(texts);
  // Past the bound the query is ours, not the question's: its rarest words rank a few hundred
  // rows where its first ones would rank nearly every row.
  std::vector<int64_t> counts(texts.size(), 0);
  for (size_t i = 0; i < texts.size() && i < matches.size(); ++i) counts[i] = matches[i];
  std::vector<char> pending(counts.size(), 0);
  std::vector<size_t> kept = rarestWithinBudget(counts, pending, [](size_t) {});
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> words;
  for (const size_t i : kept) words.push_back(texts[i]);
  return joined(words);
}

std::string boundedFtsQuery(const std::string& question, const std::function<int64_t(const std::string&)>& matches) {
  const auto texts = ftsPrefixTexts(question);
  std::vector<int64_t> counts;
  if (texts.size() > kMaxPrefixQueries) {
    for (const auto& text : texts) counts.push_back(matches(text));
  }
  return boundedFtsQuery(texts, counts);
}

int64_t prefixMatches(core::Connection& c, const std::string& text, int64_t cap) {
  return PrefixCounter(c, cap).count(text);
}

std::vector<int64_t> prefixMatchesSpread(core::Connection& own, SearchConnections& more,
                                         const std::vector<std::string>& texts, int64_t cap, CountSeam* seam) {
  std::vector<int64_t> counts(texts.size(), cap);
  // A word in this many rows or more as a whole word has its prefix counted only once the choice
  // of the rarest reaches it: merging the lists of every word it begins is the dearest count.
  constexpr int64_t kDeferredFrom = 512;
  std::vector<char> pending(texts.size(), 0);
  // In the texts' sorted order, each connection a contiguous run of it.
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return texts[a] < texts[b]; });
  // Leaves one connection to be had, so that a short search meanwhile does not wait for these.
  std::vector<SearchConnections::Lease> leases;
  while (auto lease = more.tryAcquire(1)) leases.push_back(std::move(*lease));
  const size_t ways = leases.size() + 1;
  const size_t per = (order.size() + ways - 1) / ways;
  PrefixCounter own_counter(own, cap, seam);
  const auto countRun = [&](PrefixCounter& counter, size_t run) {
    for (size_t k = run * per; k < std::min(order.size(), (run + 1) * per); ++k) {
      const size_t i = order[k];
      const int64_t whole = counter.wholeWordRows(texts[i]);
      if (whole >= cap) {
        counts[i] = cap;
      } else if (whole < kDeferredFrom) {
        counts[i] = counter.prefixRows(texts[i]);
      } else {
        counts[i] = whole;
        pending[i] = 1;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (size_t k = 0; k < leases.size(); ++k) {
      try {
        helpers.emplace_back([&, k] {
          try {
            leases[k]->with([&](core::Connection& c) {
              PrefixCounter counter(c, cap, seam);
              countRun(counter, k + 1);
            });
          } catch (const std::exception&) {
            // Its words keep the cap.
          }
        });
      } catch (const std::system_error&) {
        countRun(own_counter, k + 1);  // no thread to be had: counted here
      }
    }
    countRun(own_counter, 0);
  }
  const auto resolve = [&](size_t i) {
    if (seam) seam->resolving(own, texts[i]);
    counts[i] = own_counter.prefixRows(texts[i]);
  };
  if (texts.size() <= kMaxPrefixQueries) {
    for (size_t i = 0; i < texts.size(); ++i) {
      if (pending[i]) resolve(i);
    }
  } else {
    // The counts the choice never reaches keep their bounds, which choose as their counts would.
    rarestWithinBudget(counts, pending, resolve);
  }
  return counts;
}

std::string queryCacheKey(const std::string& question) { return base::toLowerAscii(base::trimSpace(question)); }

std::vector<RAGSearchResult> fuseAndPick(const std::vector<scored>& fts, const std::vector<scored>& vec, bool hasVector,
                                         int topK) {
  std::unordered_map<std::string_view, scored> byId;
  addRRF(byId, fts, kFtsWeight);
  if (hasVector) addRRF(byId, vec, kVectorWeight);
  std::vector<scored> all;
  all.reserve(byId.size());
  for (auto& [id, s] : byId) all.push_back(s);
  std::sort(all.begin(), all.end(), [](const scored& a, const scored& b) { return a.fusionScore > b.fusionScore; });
  std::vector<RAGSearchResult> hits;
  std::unordered_map<std::string_view, int> seenDocs;
  for (const scored& s : all) {
    if (static_cast<int>(hits.size()) >= topK) break;
    int& seen = seenDocs[s.c->docTitle];
    if (seen >= kHitsPerTitle) continue;
    ++seen;
    RAGSearchResult r;
    r.DocID = s.c->docID;
    r.DocTitle = s.c->docTitle;
    r.SourceType = s.c->sourceType;
    r.DisplayText = s.c->displayText;
    if (!s.c->headingContext.empty() && s.c->headingContext != s.c->docTitle) {
      r.DisplayText = "[" + std::string(s.c->headingContext) + "]\n" + std::string(s.c->displayText);
    }
    r.HeadingContext = s.c->headingContext;
    r.Score = s.fusionScore;
    r.IsSemantic = hasVector;
    hits.push_back(std::move(r));
  }
  return hits;
}

std::vector<RAGSearchResult> HybridSearch::SearchKnowledge(const std::string& query, int topK) {
  const auto rag = slot_.rag();
  if (!rag) throw core::OpError(kErrNotInitialized);
  if (topK < 1 || topK > kMaxTopK) topK = kDefaultTopK;

  auto snap = rag->snapshot();
  if (snap->chunks.empty()) {
    // A load under way (the first one, at start) answers this search: waiting for it gives
    // what a load of our own would, without reading the whole base once more per search.
    if (rag->loading()) {
      rag->awaitLoads();
    } else {
      int64_t rows = 0;
      try {
        rows = rag->searchDb()->with([](core::Connection& c) {
          auto stmt = c.prepare("SELECT count(*) FROM rag_chunks");
          return stmt.step() ? stmt.integer(0) : int64_t{0};
        });
      } catch (const core::StoreError&) {
      }
      if (rows > 0) rag->reloadAndWait();
    }
    snap = rag->snapshot();
    if (snap->chunks.empty()) return {};
  }

  std::vector<scored> fts;
  try {
    // On the search's own connection: a slow match never holds up indexing, status reads or
    // another search.
    auto lease = rag->searchDb();
    lease->with([&](core::Connection& c) {
      const auto texts = ftsPrefixTexts(query);
      if (texts.empty()) return;
      std::vector<FtsRow> rows;
      if (texts.size() > kMaxPrefixQueries) {
        const std::string match =
            boundedFtsQuery(texts, prefixMatchesSpread(c, rag->searchConnections(), texts));
        if (match.empty()) return;
        rows = rankedFtsRows(c, match, kFtsRowLimit);
      } else {
        rows = rankCompound(c, texts, kFtsRowLimit).rows;
      }
      for (const FtsRow& row : rows) {
        const auto it = snap->byId.find(row.chunkId);
        if (it == snap->byId.end()) continue;
        fts.push_back({snap->chunks[it->second], std::fabs(row.rank), 0, 0});
      }
    });
  } catch (const core::StoreError&) {
    fts.clear();  // a refused query narrows the search to vectors
  }
  std::stable_sort(fts.begin(), fts.end(), [](const scored& a, const scored& b) { return a.bm25 > b.bm25; });

  const std::string key = queryCacheKey(query);
  std::optional<Vector> qv = rag->embCache().get(key);
  if (!qv) {
    EmbeddingResult emb = rag->embedder().getLocalEmbedding(nullptr, query, kQueryEmbeddingTimeout);
    if (emb.ok() && !emb.embedding.empty()) {
      rag->embCache().set(key, emb.embedding);
      qv = std::move(emb.embedding);
    }
  }
  std::vector<scored> vec;
  if (qv) {
    for (const auto& [pos, sim] : vectorCandidates(snap->chunks, *qv, kSemanticThreshold)) {
      vec.push_back({snap->chunks[pos], 0, sim, 0});
    }
    // Only the first entries of the list take part in the fusion.
    const size_t keep = std::min(vec.size(), kFusedPerList);
    std::partial_sort(vec.begin(), vec.begin() + keep, vec.end(),
                      [](const scored& a, const scored& b) { return a.sem > b.sem; });
    vec.resize(keep);
  }
  return fuseAndPick(fts, vec, qv.has_value(), topK);
}

}  // namespace kestrowan::knowledge
