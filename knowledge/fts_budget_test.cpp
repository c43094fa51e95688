#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/store.h"
#include "knowledge/fts_functions.h"
#include "knowledge/hybrid_search.h"
#include "knowledge/search_connections.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::knowledge {
namespace {

// A question past the bound keeps its rarest words only while the rows its query must rank stay
// within the budget; the rarest word stays whatever it matches.
TEST(FtsBudget, ALongQuestionKeepsItsRarestWordsWithinTheRowsToRank) {
  struct Case {
    const char* label;
    std::vector<int64_t> counts;  // of the question's words 0, 1, ...
    std::vector<int> kept;        // the words the query keeps, in the question's order
  };
  const std::vector<Case> cases = {
      {"every word in nearly every row: the first of the rarest alone",
       std::vector<int64_t>(30, 93000), {0}},
      {"one word rarer than the others, all of them common", [] {
         std::vector<int64_t> c(30, 93000);
         c[17] = 92000;
         return c;
       }(), {17}},
      {"rare words stay, the common ones go", [] {
         std::vector<int64_t> c(30, 90000);
         for (int i : {3, 11, 25}) c[i] = 120;
         return c;
       }(), {3, 11, 25}},
      {"the budget is spent rarest first", [] {
         std::vector<int64_t> c(20, 0);
         c[2] = 9000, c[5] = 6000, c[9] = 4000, c[14] = 3000, c[18] = 500;
         return c;
       }(), {5, 9, 14, 18}},
      {"sixteen words well within the budget: sixteen, none past it", std::vector<int64_t>(20, 300),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    std::string question;
    std::map<std::string, int64_t> counts;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      const std::string word = "낱말" + std::to_string(i);
      question += word + " ";
      counts[word] = c.counts[i];
    }
    std::string want;
    for (const int i : c.kept) want += (want.empty() ? "\"" : " OR \"") + ("낱말" + std::to_string(i)) + "\"*";
    EXPECT_EQ(boundedFtsQuery(question, [&](const std::string& text) { return counts.at(text); }), want) << c.label;
  }
}

// The counts a long question's words are chosen by: the rows each prefix query matches, each
// count stopping at the cap (a word in nearly every row is not walked through), spread over the
// search connections free at the time while one stays free.
TEST(FtsBudget, AWordsMatchesAreCountedUpToTheCap) {
  const kestrowan::testing::ScratchDir dir("fts_budget");
  const auto file = dir.path() / "rag.db";
  auto store = core::Store::open(file);
  store->with([](core::Connection& c) {
    c.execScript("CREATE VIRTUAL TABLE rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);");
    const auto add = [&](const std::string& text, int rows) {
      for (int i = 0; i < rows; ++i) c.exec("INSERT INTO rag_fts (chunk_id, chunk_text) VALUES ('c', ?)", text);
    };
    add("흔한 낱말", 40);
    add("드문", 3);
    add("드문드문 Rare", 2);
    add("드문 드문드문", 1);  // one row, though two words the prefix covers
    add("흔한말", 4);
  });
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"흔한", 10},    // 44 rows: counting stops at the cap
      {"흔한말", 4},   // rarer than the word it begins with
      {"드문", 6},     // its own rows and those of the longer word it begins, each row once
      {"rare", 2},     // ASCII in lower case, as the tokenizer keeps it
      {"없는말", 0},   // in no row: left out of the query
  };
  std::vector<std::string> texts;
  std::vector<int64_t> want;
  for (const auto& [text, n] : cases) {
    texts.push_back(text);
    want.push_back(n);
  }
  store->with([&](core::Connection& c) {
    for (const auto& [text, n] : cases) EXPECT_EQ(prefixMatches(c, text, 10), n) << text;
  });

  for (const size_t pool : {size_t{0}, size_t{1}, size_t{2}, size_t{4}}) {
    SCOPED_TRACE(pool);
    SearchConnections more([&] { return core::Store::open(file); }, pool, *store);
    auto own = more.acquire();  // the search's own, as when it counts
    std::vector<int64_t> counts;
    own->with([&](core::Connection& c) { counts = prefixMatchesSpread(c, more, texts, 10); });
    EXPECT_EQ(counts, want);
    // Every connection the counts took was given back.
    std::vector<SearchConnections::Lease> rest;
    while (auto lease = more.tryAcquire()) rest.push_back(std::move(*lease));
    EXPECT_EQ(rest.size(), pool > 0 ? pool - 1 : 0);
  }

  // A table that cannot be read: every count is the cap.
  store->with([&](core::Connection& c) {
    c.exec("DROP TABLE rag_fts");
    EXPECT_EQ(prefixMatches(c, "드문", 10), 10);
  });
}

// The counts of a long question run in its texts' sorted order, each connection a contiguous
// run of it with its count statement prepared once, and they choose the query that counting
// each text on its own, in the question's order, chooses.
TEST(FtsBudget, ALongQuestionsCountsRunInSortedOrderOnStatementsPreparedOnce) {
  const kestrowan::testing::ScratchDir dir("fts_sorted");
  const auto file = dir.path() / "rag.db";
  auto store = core::Store::open(file);
  store->with([](core::Connection& c) {
    c.execScript("CREATE VIRTUAL TABLE rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);");
    core::Transaction tx(c);
    for (int i = 0; i < 400; ++i) {
      std::string text = "학교 학생 운영 ";
      for (int w = 0; w < 30; ++w) {
        if (i % (w + 1) == 0) text += "낱말" + std::to_string(w) + " ";
      }
      c.exec("INSERT INTO rag_fts (chunk_id, chunk_text) VALUES (?, ?)", "c" + std::to_string(i), text);
    }
    tx.commit();
  });
  struct Seen : CountSeam {
    std::mutex mu;
    std::map<const core::Connection*, int> prepares;
    std::map<const core::Connection*, std::vector<std::string>> texts;
    void prepared(const core::Connection& c) override {
      std::lock_guard lock(mu);
      ++prepares[&c];
    }
    void counting(const core::Connection& c, const std::string& text) override {
      std::lock_guard lock(mu);
      texts[&c].push_back(text);
    }
  };
  const std::vector<std::string> questions = {
      [] {
        std::string q;
        for (int i = 29; i >= 0; --i) q += "낱말" + std::to_string(i) + " 학교 ";
        return q;
      }(),
      [] {
        std::string q;
        for (int i = 0; i < 60; ++i) q += (i % 3 ? "운영" : "낱말") + std::to_string(i % 17) + " 학생" + std::to_string(i) + " ";
        return q;
      }(),
      "학교 학생 운영 낱말1 낱말2 낱말3 낱말4 낱말5 낱말6 낱말7 낱말8 낱말9 낱말10 낱말11 낱말12 낱말13 낱말14 없는말",
  };
  for (const auto& question : questions) {
    const auto texts = ftsPrefixTexts(question);
    ASSERT_GT(texts.size(), kMaxPrefixQueries);
    const std::string today = store->with([&](core::Connection& c) {
      return boundedFtsQuery(question, [&](const std::string& text) { return prefixMatches(c, text, 50); });
    });
    for (const size_t pool : {size_t{0}, size_t{1}, size_t{3}}) {
      SCOPED_TRACE(question.substr(0, 40) + " / " + std::to_string(pool));
      SearchConnections more([&] { return core::Store::open(file); }, pool, *store);
      auto own = more.acquire();
      Seen seen;
      std::vector<int64_t> counts;
      own->with([&](core::Connection& c) { counts = prefixMatchesSpread(c, more, texts, 50, &seen); });
      EXPECT_EQ(boundedFtsQuery(texts, counts), today);
      std::vector<std::string> runs;
      size_t counted = 0;
      for (auto& [conn, list] : seen.texts) {
        EXPECT_EQ(seen.prepares[conn], 1) << "prepared once per connection";
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        counted += list.size();
        runs.push_back(list.front());
      }
      EXPECT_EQ(counted, texts.size());
      // Each connection's run is contiguous in the sorted order: runs never interleave.
      std::vector<std::string> sorted = texts;
      std::sort(sorted.begin(), sorted.end());
      std::sort(runs.begin(), runs.end());
      std::vector<std::string> rejoined;
      for (const auto& first : runs) {
        for (auto& [conn, list] : seen.texts) {
          if (list.front() == first) rejoined.insert(rejoined.end(), list.begin(), list.end());
        }
      }
      EXPECT_EQ(rejoined, sorted);
    }
  }
}

}  // namespace
}  // namespace kestrowan::knowledge

namespace kestrowan::knowledge {
namespace {

// Words that stand in most rows as whole words have their prefixes counted only as far as the
// choice of the rarest reads them, and the query chosen is the one full counts choose.
TEST(FtsBudget, ACommonWordsPrefixIsCountedOnlyWhereTheChoiceReachesIt) {
  const kestrowan::testing::ScratchDir dir("fts_deferred");
  const auto file = dir.path() / "rag.db";
  auto store = core::Store::open(file);
  store->with([](core::Connection& c) {
    ASSERT_TRUE(registerFtsFunctions(c));
    c.execScript("CREATE VIRTUAL TABLE rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);");
    core::Transaction tx(c);
    auto insert = c.prepare("INSERT INTO rag_fts (chunk_id, chunk_text) VALUES ('c', ?)");
    for (int r = 0; r < 9000; ++r) {
      // 흔말i in 8730 - 90i rows; where 흔말19 is not, a longer word it begins.
      std::string text;
      for (int i = 0; i < 20; ++i) {
        if (r % 1000 >= 30 + i * 10) {
          text += "흔말" + std::to_string(i) + " ";
        } else if (i == 19) {
          text += "흔말19가 ";
        }
      }
      insert.bindAll(text);
      insert.run();
      insert.reset();
    }
    tx.commit();
  });
  struct Seen : CountSeam {
    std::mutex mu;
    std::vector<std::string> counted, resolved;
    void prepared(const core::Connection&) override {}
    void counting(const core::Connection&, const std::string& text) override {
      std::lock_guard lock(mu);
      counted.push_back(text);
    }
    void resolving(const core::Connection&, const std::string& text) override {
      std::lock_guard lock(mu);
      resolved.push_back(text);
    }
  };
  std::string question;
  for (int i = 0; i < 20; ++i) question += "흔말" + std::to_string(i) + " ";
  const auto texts = ftsPrefixTexts(question);
  const std::string today = store->with([&](core::Connection& c) {
    return boundedFtsQuery(question, [&](const std::string& text) { return prefixMatches(c, text); });
  });
  // 흔말19's prefix matches every row; 흔말18 and 흔말17 are the rarest that fit the budget.
  EXPECT_EQ(today, "\"흔말17\"* OR \"흔말18\"*");
  for (const size_t pool : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(pool);
    SearchConnections more([&] { return core::Store::open(file); }, pool, *store);
    auto own = more.acquire();
    Seen seen;
    std::vector<int64_t> counts;
    own->with([&](core::Connection& c) { counts = prefixMatchesSpread(c, more, texts, kRankedMatches + 1, &seen); });
    EXPECT_EQ(boundedFtsQuery(texts, counts), today);
    EXPECT_EQ(seen.counted.size(), texts.size());
    std::sort(seen.resolved.begin(), seen.resolved.end());
    EXPECT_EQ(seen.resolved, (std::vector<std::string>{"흔말16", "흔말17", "흔말18", "흔말19"}));
  }
}

}  // namespace
}  // namespace kestrowan::knowledge
