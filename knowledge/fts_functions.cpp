/*
 * Adds two auxiliary functions to FTS5 on a connection: one counts a phrase's rows up to a cap,
 * the other scores a row for a whole query of which the MATCH holds only some parts.
 * registerFtsFunctions has to succeed on a connection before rankByPlan or a PhraseCounter can
 * work there. rankByPlan hands its plan to rankFunction as a bound pointer; the first row scored
 * builds the query's weights, which FTS5 then keeps for the rows after it. What fails inside the
 * functions becomes an SQL error, and the stepping code turns that into a StoreError.
 */
#include "knowledge/fts_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace kestrowan::knowledge {
namespace {

// The SQL texts below spell these two names out, so a rename has to reach them too.
constexpr const char* kCountFunction = "kestrowan_count";
constexpr const char* kRankFunction = "kestrowan_rank";
// The type tag of the bound plan: SQLite yields the pointer only to a reader that names the same
// tag, and null otherwise.
constexpr const char* kPlanPointer = "kestrowan_rank_plan";
// FTS5 keeps at most this many bytes of a token; a longer query word is not weighed here.
constexpr size_t kLongestToken = 32768;

using StmtPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

StmtPtr prepareRaw(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw core::StoreError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
  }
  return StmtPtr(raw, sqlite3_finalize);
}

// The fts5() SQL function writes the API's address through the bound pointer, so the statement has
// to be stepped, not just prepared. Without the module the prepare throws and the result is null;
// it is also null when the step writes nothing.
fts5_api* ftsApi(sqlite3* db) {
  fts5_api* api = nullptr;
  try {
    StmtPtr stmt = prepareRaw(db, "SELECT fts5(?1)");
    sqlite3_bind_pointer(stmt.get(), 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt.get());
  } catch (const core::StoreError&) {
    return nullptr;
  }
  return api;
}

// ---- the capped count ----

struct CountState {
  sqlite3_int64 rows = 0;
  sqlite3_int64 cap = 0;
};

// Called by xQueryPhrase for each row of the phrase. SQLITE_DONE ends the walk early and still
// counts as success there: with a cap of 10 and 44 rows, the tenth call stops it and rows is 10.
int countRow(const Fts5ExtensionApi*, Fts5Context*, void* state) {
  auto& s = *static_cast<CountState*>(state);
  return ++s.rows >= s.cap ? SQLITE_DONE : SQLITE_OK;
}

// Runs on one row of the outer statement but counts phrase 0 over the whole table, so the result
// does not depend on that row. A cap of zero or less gives 0 without a walk.
void countFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int n, sqlite3_value** args) {
  if (n != 1) {
    sqlite3_result_error(ctx, "kestrowan_count takes the cap", -1);
    return;
  }
  CountState s{0, sqlite3_value_int64(args[0])};
  if (s.cap > 0) {
    if (const int rc = api->xQueryPhrase(fts, 0, &s, countRow); rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
  }
  sqlite3_result_int64(ctx, s.rows);
}

// ---- the whole query's bm25 ----

// A common part's one token, and how its places in a text are found.
struct CommonToken {
  // As the tokenizer folds it, which can differ from the part's text in the plan.
  std::string token;
  // Hangul syllables alone: nothing else folds to them, so the token's places in a text are
  // where its bytes stand at a token's start.
  bool by_bytes = false;
};

// What stays the same for every row of one query. idf follows the phrases of the MATCH, which have
// to stand in the order of the plan's matched parts.
struct QueryWeights {
  double avgdl = 0;
  std::vector<double> idf;  // of each phrase of the MATCH
  std::vector<CommonToken> common;  // of each common part, in the plan's order
  // Whether a character, as the tokenizer reads its bytes, belongs to a token.
  std::unordered_map<std::string, bool> token_char;
};

// Thrown only beneath rankFunction, which catches it before it could cross SQLite's C frames. The
// pointer alone is kept, so the text has to be a literal.
struct Failure {
  const char* why;
};

int countMatch(const Fts5ExtensionApi*, Fts5Context*, void* state) {
  ++*static_cast<sqlite3_int64*>(state);
  return SQLITE_OK;
}

// Takes three-byte UTF-8 sequences from U+AC00 to U+D7A3 and nothing else. For EA B0 80 the bits
// give 0xA000 + 0xC00 = 0xAC00, the first syllable.
bool hangulOnly(const std::string& s) {
  if (s.empty() || s.size() % 3 != 0) return false;
  for (size_t i = 0; i < s.size(); i += 3) {
    const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
               b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 & 0xc0) != 0x80 || (b2 & 0xc0) != 0x80) return false;
    const unsigned cp = ((b0 & 0x0fu) << 12) | ((b1 & 0x3fu) << 6) | (b2 & 0x3fu);
    if ((b0 & 0xf0) != 0xe0 || cp < 0xac00 || cp > 0xd7a3) return false;
  }
  return true;
}

struct Tokens {
  std::vector<std::string> list;
  bool colocated = false;
};

// The token's bytes are not terminated and last only for the call, so they are copied by length.
int collectToken(void* state, int flags, const char* token, int n, int, int) {
  auto& t = *static_cast<Tokens*>(state);
  if (flags & FTS5_TOKEN_COLOCATED) t.colocated = true;
  t.list.emplace_back(token, static_cast<size_t>(n));
  return SQLITE_OK;
}

// Builds the weights on the query's first row and returns the stored ones on later rows, where the
// plan is not checked again. Every check here throws rather than let a rank differ from the whole
// query's.
QueryWeights* weightsOf(const Fts5ExtensionApi* api, Fts5Context* fts, const RankPlan& plan) {
  if (auto* w = static_cast<QueryWeights*>(api->xGetAuxdata(fts, 0))) return w;
  auto w = std::make_unique<QueryWeights>();
  sqlite3_int64 rows = 0, tokens = 0;
  if (api->xRowCount(fts, &rows) != SQLITE_OK || api->xColumnTotalSize(fts, -1, &tokens) != SQLITE_OK || rows <= 0) {
    throw Failure{"kestrowan_rank: no row count"};
  }
  // The clamp holds only while a common part still stands in at least half the rows.
  const bool any_common = std::any_of(plan.parts.begin(), plan.parts.end(),
                                      [](const RankedPart& p) { return p.kind == RankedPart::Kind::kCommon; });
  // At exactly half the rows the IDF is log(1) = 0 and is clamped too, so 500 counted rows of 1000
  // pass, while of 1001 they do not.
  if (any_common && plan.common_rows * 2 < rows) {
    throw Failure{"kestrowan_rank: the rows changed since they were counted"};
  }
  w->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(fts);
  for (int i = 0; i < phrases; ++i) {
    sqlite3_int64 hit = 0;
    if (api->xQueryPhrase(fts, i, &hit, countMatch) != SQLITE_OK) throw Failure{"kestrowan_rank: phrase count"};
    // FTS5's IDF, as its bm25 computes it.
    double idf = std::log((static_cast<double>(rows - hit) + 0.5) / (static_cast<double>(hit) + 0.5));
    // A phrase in 600 of 1000 rows gives log(400.5 / 600.5), about -0.41, which would lower the
    // score of the rows that hold it.
    if (idf <= 0.0) idf = 1e-6;
    w->idf.push_back(idf);
  }
  size_t matched = 0;
  for (const RankedPart& part : plan.parts) {
    if (part.kind == RankedPart::Kind::kMatched) ++matched;
    if (part.kind != RankedPart::Kind::kCommon) continue;
    Tokens t;
    // placesIn compares single tokens, so a part that splits into several, or has synonyms at one
    // position, cannot be counted by it.
    if (api->xTokenize(fts, part.text.data(), static_cast<int>(part.text.size()), &t, collectToken) != SQLITE_OK ||
        t.list.size() != 1 || t.colocated || t.list[0].size() >= kLongestToken) {
      throw Failure{"kestrowan_rank: a common part of other than one token"};
    }
    w->common.push_back({t.list[0], hangulOnly(t.list[0])});
  }
  // Matched parts and phrases are paired by position alone; a differing number would give parts
  // the weights of others.
  if (matched != static_cast<size_t>(phrases)) throw Failure{"kestrowan_rank: the plan is not the MATCH's"};
  QueryWeights* out = w.get();
  // FTS5 owns the weights from here and deletes them when the query ends, or at once if it cannot
  // store them, so nothing is freed on the failure path.
  if (api->xSetAuxdata(fts, w.release(), [](void* p) { delete static_cast<QueryWeights*>(p); }) != SQLITE_OK) {
    throw Failure{"kestrowan_rank: no room"};
  }
  return out;
}

struct PrefixCount {
  const std::string* token;
  sqlite3_int64 n = 0;
  bool colocated = false;
};

int countPrefixed(void* state, int flags, const char* token, int n, int, int) {
  auto& c = *static_cast<PrefixCount*>(state);
  if (flags & FTS5_TOKEN_COLOCATED) c.colocated = true;
  // The length test comes first, as a shorter token would be read past its end. A longer token
  // that begins with the part counts, as it does for a prefix query.
  if (static_cast<size_t>(n) >= c.token->size() && std::memcmp(token, c.token->data(), c.token->size()) == 0) ++c.n;
  return SQLITE_OK;
}

bool isContinuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// The bytes the tokenizer reads as the character before `at`: a lead byte takes every
// continuation byte after it; a continuation byte after anything else stands alone.
std::string_view characterBefore(const char* z, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(z[i]); };
  // Needs `at` above 0. An ASCII byte, or a lead byte with nothing after it, is a character by
  // itself.
  if (!isContinuation(b(at - 1))) return {z + at - 1, 1};
  // For a three-byte syllable ending at `at`, j goes back over two continuation bytes to the lead
  // byte, and all three are returned.
  size_t j = at - 1;
  while (j > 0 && isContinuation(b(j))) --j;
  if (b(j) >= 0xc0) return {z + j, at - j};
  return {z + at - 1, 1};
}

// Tokenizes the character alone: if a token comes out, it belongs to tokens. The answer is kept
// for the query, as the same few separators tend to come before a word in row after row.
bool isTokenChar(const Fts5ExtensionApi* api, Fts5Context* fts, QueryWeights& w, std::string_view bytes) {
  const auto it = w.token_char.find(std::string(bytes));
  if (it != w.token_char.end()) return it->second;
  Tokens t;
  if (api->xTokenize(fts, bytes.data(), static_cast<int>(bytes.size()), &t, collectToken) != SQLITE_OK) {
    throw Failure{"kestrowan_rank: tokenizer"};
  }
  const bool token_char = !t.list.empty();
  w.token_char.emplace(std::string(bytes), token_char);
  return token_char;
}

// Tokens of `text` that begin with the common part's token: where FTS5 counts the prefix query.
sqlite3_int64 placesIn(const Fts5ExtensionApi* api, Fts5Context* fts, QueryWeights& w, const CommonToken& common,
                       const char* z, size_t n) {
  // A combining diacritic is dropped inside a token, so that the bytes of a word may stand apart
  // in the text: such a text is tokenized.
  if (!common.by_bytes || std::memchr(z, 0xcc, n) != nullptr) {
    // The slow way, sure for any token: the whole column is tokenized again and each token
    // compared.
    PrefixCount c{&common.token};
    if (api->xTokenize(fts, z, static_cast<int>(n), &c, countPrefixed) != SQLITE_OK || c.colocated) {
      throw Failure{"kestrowan_rank: tokenizer"};
    }
    return c.n;
  }
  const std::string& t = common.token;
  sqlite3_int64 places = 0;
  for (const char* p = z; p + t.size() <= z + n;) {
    const void* found = memmem(p, static_cast<size_t>(z + n - p), t.data(), t.size());
    if (!found) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(found) - z);
    // One byte on, not a whole token, so that an overlapping occurrence is looked at as well.
    p = z + at + 1;
    // A continuation byte after it would be read into its last character.
    if (at + t.size() < n && isContinuation(static_cast<unsigned char>(z[at + t.size()]))) continue;
    // Only the start of a token counts; what follows is free, as the query is a prefix. "드문" in
    // "드문드문 드문" is found three times and counted twice, the second being inside the first word.
    if (at > 0 && isTokenChar(api, fts, w, characterBefore(z, at))) continue;  // within a longer token
    ++places;
  }
  return places;
}

void rankFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int n, sqlite3_value** args) {
  const auto* plan = n == 1 ? static_cast<const RankPlan*>(sqlite3_value_pointer(args[0], kPlanPointer)) : nullptr;
  if (!plan) {
    sqlite3_result_error(ctx, "kestrowan_rank takes its plan", -1);
    return;
  }
  try {
    QueryWeights& w = *weightsOf(api, fts, *plan);
    std::vector<double> freq(w.idf.size(), 0.0);
    for (int i = 0; i < static_cast<int>(freq.size()); ++i) {
      Fts5PhraseIter iter;
      int col = 0, off = 0;
      if (api->xPhraseFirst(fts, i, &iter, &col, &off) != SQLITE_OK) throw Failure{"kestrowan_rank: phrase"};
      // The column is -1 once the phrase has no further place in the row, also at the start if it
      // has none.
      for (; col >= 0; api->xPhraseNext(fts, &iter, &col, &off)) freq[i] += 1.0;
    }
    int row_tokens = 0;
    if (api->xColumnSize(fts, -1, &row_tokens) != SQLITE_OK) throw Failure{"kestrowan_rank: row size"};
    std::vector<double> common(w.common.size(), 0.0);
    // The row's text is read only for common parts; the matched ones have their places from the
    // index.
    if (!common.empty()) {
      const int columns = api->xColumnCount(fts);
      for (int col = 0; col < columns; ++col) {
        int size = 0;
        if (api->xColumnSize(fts, col, &size) != SQLITE_OK) throw Failure{"kestrowan_rank: column size"};
        if (size == 0) continue;  // nothing of it indexed (an unindexed column)
        const char* z = nullptr;
        int bytes = 0;
        if (api->xColumnText(fts, col, &z, &bytes) != SQLITE_OK) throw Failure{"kestrowan_rank: column text"};
        if (!z || bytes <= 0) continue;
        for (size_t k = 0; k < common.size(); ++k) {
          common[k] += static_cast<double>(placesIn(api, fts, w, w.common[k], z, static_cast<size_t>(bytes)));
        }
      }
    }
    // FTS5's bm25, term by term in the whole query's order.
    const double k1 = 1.2;
    const double b = 0.75;
    const double D = static_cast<double>(row_tokens);
    double score = 0.0;
    size_t matched = 0, commons = 0;
    // Two cursors pair each part with its weight and count. The parts are added in the plan's
    // order because a floating-point sum can change in its last bits with the order.
    for (const RankedPart& part : plan->parts) {
      double idf = 0, f = 0;
      if (part.kind == RankedPart::Kind::kMatched) {
        idf = w.idf[matched];
        f = freq[matched++];
      } else if (part.kind == RankedPart::Kind::kCommon) {
        idf = 1e-6;
        f = common[commons++];
      } else {
        continue;  // in no row: adds nothing
      }
      // In a row of average length, one occurrence gives 2.2 / 2.2 = 1 times the IDF and three
      // give 6.6 / 4.2, about 1.57 times.
      score += idf * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / w.avgdl)));
    }
    sqlite3_result_double(ctx, -1.0 * score);
  } catch (const Failure& f) {
    sqlite3_result_error(ctx, f.why, -1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

}  // namespace

// The count goes first, so a false result can still leave it registered without the rank.
bool registerFtsFunctions(core::Connection& c) {
  fts5_api* api = ftsApi(c.raw());
  if (!api) return false;
  return api->xCreateFunction(api, kCountFunction, nullptr, countFunction, nullptr) == SQLITE_OK &&
         api->xCreateFunction(api, kRankFunction, nullptr, rankFunction, nullptr) == SQLITE_OK;
}

std::vector<PlannedRow> rankByPlan(core::Connection& c, const std::string& match, const RankPlan& plan) {
  sqlite3* db = c.raw();
  StmtPtr stmt = prepareRaw(db, "SELECT rowid, chunk_id, kestrowan_rank(rag_fts, ?2) FROM rag_fts WHERE rag_fts MATCH ?1");
  sqlite3_bind_text(stmt.get(), 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  // Bound without a destructor: the plan stays the caller's and outlives the statement. The cast
  // only suits the C signature, as rankFunction reads the plan as const.
  sqlite3_bind_pointer(stmt.get(), 2, const_cast<RankPlan*>(&plan), kPlanPointer, nullptr);
  std::vector<PlannedRow> rows;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
    rows.push_back({sqlite3_column_int64(stmt.get(), 0), id ? id : "", sqlite3_column_double(stmt.get(), 2)});
  }
  // An error midway throws away the rows already gathered, so a caller never gets part of the
  // list.
  if (rc != SQLITE_DONE) throw core::StoreError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
  return rows;
}

PhraseCounter::PhraseCounter(core::Connection& c) {
  // LIMIT 1 because the first matching row already yields the whole count.
  if (sqlite3_prepare_v2(c.raw(), "SELECT kestrowan_count(rag_fts, ?2) FROM rag_fts WHERE rag_fts MATCH ?1 LIMIT 1", -1,
                         &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;  // not registered here: the caller counts another way
  }
}

PhraseCounter::~PhraseCounter() { sqlite3_finalize(stmt_); }

// Call it only when ready() is true. The statement is reused from count to count, and SQLite
// refuses new bindings until it is reset.
int64_t PhraseCounter::count(const std::string& match, int64_t cap) {
  sqlite3_reset(stmt_);
  sqlite3_bind_text(stmt_, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt_, 2, cap);
  const int rc = sqlite3_step(stmt_);
  int64_t n = 0;
  // A phrase in no row gives no row to run the function on: the step is done at once and n stays
  // 0.
  if (rc == SQLITE_ROW) {
    n = sqlite3_column_int64(stmt_, 0);
  } else if (rc != SQLITE_DONE) {
    sqlite3* db = sqlite3_db_handle(stmt_);
    // The message is taken before the reset, which may replace it.
    const core::StoreError error(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    sqlite3_reset(stmt_);
    throw error;
  }
  // Ends the read, so that no read transaction stays open between counts.
  sqlite3_reset(stmt_);
  return n;
}

}  // namespace kestrowan::knowledge
