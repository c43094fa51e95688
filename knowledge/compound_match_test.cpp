#include "knowledge/compound_match.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "knowledge/fts_functions.h"
#include "knowledge/hybrid_search.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::knowledge {
namespace {

std::vector<std::string> idsOf(const std::vector<FtsRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.chunkId);
  return out;
}

// On a base where one word stands in most rows, a question's rows and their order are those of
// the whole query, ties included, whether they were read through its selective parts or not.
TEST(CompoundMatch, TheRowsAndTheirOrderAreThoseOfTheWholeQuery) {
  const kestrowan::testing::ScratchDir dir("compound_match");
  auto store = core::Store::open(dir.path() / "rag.db");
  store->with([](core::Connection& c) {
    ASSERT_TRUE(registerFtsFunctions(c));
    c.execScript("CREATE VIRTUAL TABLE rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);");
    core::Transaction tx(c);
    int id = 0;
    const auto add = [&](const std::string& text) {
      c.exec("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, '', '')",
             "c" + std::to_string(id++), text);
    };
    const auto filler = [](int n) {
      std::string out;
      for (int k = 0; k < n; ++k) out += " 낱말" + std::to_string(k % 7);
      return out;
    };
    // 학교 in most rows; 폭력 in 160, each of its own length, a few with 학교폭력 whole; 희귀 in 30.
    for (int i = 0; i < 160; ++i) {
      add(std::string(i % 3 ? "학교 " : "") + (i % 10 == 0 ? "학교폭력 " : "") + "폭력" + filler(4 * i + 1) +
          (i % 4 ? " 학교" : ""));
    }
    for (int i = 0; i < 30; ++i) add("학교 희귀" + filler(2 * i + 1));
    for (int i = 0; i < 400; ++i) add("학교" + filler(i % 50 + 1));
    for (int i = 0; i < 60; ++i) add("다른 글" + filler(i + 1));
    // Rows alike in their selective part, apart only in how often the common word stands.
    for (int i = 0; i < 120; ++i) add("동점 " + std::string(i % 2 ? "학교 학교 학교" : "학교 없음 없음") + filler(3));
    // Rows of one length, apart only in where the common words stand: within a longer word,
    // after punctuation, around a combining mark the tokenizer drops, in capitals.
    const std::vector<std::string> places = {
        "학교 학교",   "중학교 낱말",    "(학교) 낱말",    "학\u0301교 낱말", "학교\u0301 낱말", "학교들 낱말",
        "ㅎ학교 낱말", "낱말 낱말",      "學校 학교",      "학교·학교",        "낱말학교 학교", "학교\t학교",
    };
    const std::vector<std::string> latin = {"School", "SCHOOL", "schools", "preschool", "Schüler", "낱말"};
    for (int i = 0; i < 144; ++i) {
      add("희소 " + places[i % places.size()] + " " + latin[(i / places.size()) % latin.size()] + " 끝");
    }
    for (int i = 0; i < 1000; ++i) add("school 학교" + filler(i % 9 + 1));
    tx.commit();
  });
  struct Case {
    const char* question;
    bool selectiveAlone;  // read through its selective parts
  };
  const std::vector<Case> cases = {
      {"학교폭력", true},        // a compound with the common part
      {"폭력", false},           // a selective part alone
      {"학교", false},           // the common part alone
      {"학교 폭력", true},       // two words, one of them common
      {"학교희귀", false},       // fewer selective rows than the limit
      {"학교동점", true},        // selective rows tied: the common part decides their order
      {"없는말학교", false},     // the other parts match nothing
      {"학교희소", true},        // where the common word stands decides among rows of one length
      {"school 희소", true},     // a common word of Latin letters
      {"희소 school 학교", true},  // two common words
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.question);
    store->with([&](core::Connection& c) {
      const auto texts = ftsPrefixTexts(k.question);
      const auto whole = rankedFtsRows(c, buildFtsQuery(k.question), 100);
      const auto got = rankCompound(c, texts, 100);
      EXPECT_EQ(got.selectiveAlone, k.selectiveAlone);
      // Its rows in its order, rows of equal scores as it leaves them, each with its very rank.
      EXPECT_EQ(idsOf(got.rows), idsOf(whole));
      std::vector<double> want, given;
      for (const auto& r : whole) want.push_back(r.rank);
      for (const auto& r : got.rows) given.push_back(r.rank);
      EXPECT_EQ(given, want);
    });
  }
  // A connection without the ranking function answers with the whole query.
  auto plain = core::Store::open(dir.path() / "rag.db");
  plain->with([&](core::Connection& c) {
    const auto got = rankCompound(c, ftsPrefixTexts("학교희소"), 100);
    EXPECT_FALSE(got.selectiveAlone);
    EXPECT_EQ(idsOf(got.rows), idsOf(rankedFtsRows(c, buildFtsQuery("학교희소"), 100)));
  });
}

}  // namespace
}  // namespace kestrowan::knowledge
