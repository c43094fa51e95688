#include "knowledge/hybrid_search.h"

#include <gtest/gtest.h>

#include <set>

#include "knowledge/knowledge_test_support.h"
#include "knowledge/recall_fixture.h"

namespace kestrowan::knowledge {
namespace {

using test_support::KnowledgeTest;

TEST(FtsQuery, BuildsPrefixQueriesWithoutWordSegmentation) {
  struct Case {
    std::string question, want;
  };
  const std::vector<Case> cases = {
      {"학교폭력", R"("학교폭력"* OR "학교"* OR "교폭"* OR "폭력"*)"},
      {"학교", R"("학교"*)"},
      {"학교 폭력", R"("학교"* OR "폭력"*)"},
      {"  학교\t폭력\u3000신고 ", R"("학교"* OR "폭력"* OR "신고"*)"},
      {"a b", ""},
      {"a 학", R"("학"*)"},
      {"AI 교육", R"("AI"* OR "교육"*)"},
      {"\"학교\" '폭력'", R"("학교"* OR "폭력"*)"},
      {"학교\"* OR rank:", R"("학교*"* OR "OR"* OR "rank:"*)"},
      {"abc", R"("abc"* OR "ab"* OR "bc"*)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(buildFtsQuery(c.question), c.want) << c.question;
  EXPECT_EQ(queryCacheKey("  Hello 교실 \n"), "hello 교실");
}

// Steps after the two searches, on lists made by hand.
TEST(Fusion, WeightsRanksAndLimitsEachTitleToThree) {
  std::vector<cachedChunk> chunks;
  for (int i = 0; i < 10; ++i) chunks.push_back({"a_" + std::to_string(i), "a", "같은 제목", "pdf", i, "", "본문", "같은 제목", {}, 0});
  chunks.push_back({"b_0", "b", "같은 제목", "pdf", 0, "", "본문", "같은 제목", {}, 0});  // another document, same title
  chunks.push_back({"c_0", "c", "다른 제목", "hwp", 0, "", "본문 C", "다른 제목 > 절차", {}, 0});
  chunks.push_back({"d_0", "d", "셋째", "text", 0, "", "본문 D", "", {}, 0});
  std::vector<scored> fts, vec;
  for (int i = 0; i < 11; ++i) fts.push_back({&chunks[i], 10.0 - i, 0, 0});
  fts.push_back({&chunks[12], 0.1, 0, 0});
  vec.push_back({&chunks[11], 0, 0.9, 0});
  vec.push_back({&chunks[12], 0, 0.8, 0});

  const auto hits = fuseAndPick(fts, vec, true, 10);
  ASSERT_EQ(hits.size(), 5u);
  EXPECT_EQ(hits[0].DocID, "d");  // 1.3/72 + 1.0/62 beats 1.3/61
  EXPECT_DOUBLE_EQ(hits[0].Score, 1.3 / 72 + 1.0 / 62);
  EXPECT_EQ(hits[1].DocID, "a");
  EXPECT_DOUBLE_EQ(hits[1].Score, 1.3 / 61);
  EXPECT_EQ(hits[4].DocID, "c");
  EXPECT_DOUBLE_EQ(hits[4].Score, 1.0 / 61);
  int same_title = 0;
  for (const auto& h : hits) same_title += h.DocTitle == "같은 제목";
  EXPECT_EQ(same_title, 3);
  EXPECT_EQ(hits[4].DisplayText, "[다른 제목 > 절차]\n본문 C");
  EXPECT_EQ(hits[1].DisplayText, "본문");
  EXPECT_EQ(hits[0].DisplayText, "본문 D");
  for (const auto& h : hits) EXPECT_TRUE(h.IsSemantic);

  // Without a vector the vector list counts for nothing and no hit is semantic.
  const auto text_only = fuseAndPick(fts, vec, false, 2);
  ASSERT_EQ(text_only.size(), 2u);
  EXPECT_FALSE(text_only[0].IsSemantic);
  EXPECT_DOUBLE_EQ(text_only[1].Score, 1.3 / 62);

  // Only the first 50 entries of a list count.
  std::vector<cachedChunk> many(60);
  std::vector<scored> long_list;
  for (int i = 0; i < 60; ++i) {
    many[i] = {"m_" + std::to_string(i), "m", "t" + std::to_string(i), "pdf", 0, "", "", "", {}, 0};
    long_list.push_back({&many[i], 0, 0, 0});
  }
  EXPECT_EQ(fuseAndPick(long_list, {}, false, 10).back().Score, 1.3 / 70);
  EXPECT_EQ(fuseAndPick({}, long_list, true, 10).size(), 10u);
}

class SearchTest : public KnowledgeTest {
 protected:
  void SetUp() override {
    start();
    for (const auto& d : recall::ruleDocs()) services_->index.IndexDocument(d.id, d.title, "pdf", d.text);
    settle();
  }
  std::vector<RAGSearchResult> search(const std::string& q, int k = 5) { return services_->search.SearchKnowledge(q, k); }
};

TEST_F(SearchTest, FindsTheRightRuleAndMarksVectorSearches) {
  const auto hits = search("체험학습신청기한");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].DocID, "r01");
  EXPECT_EQ(hits[0].DocTitle, "체험학습 운영 규정");
  EXPECT_EQ(hits[0].SourceType, "pdf");
  EXPECT_EQ(hits[0].HeadingContext, "체험학습");
  EXPECT_EQ(hits[0].DisplayText.rfind("[체험학습]\n체험학습 신청 기한은", 0), 0u);
  for (const auto& h : hits) EXPECT_TRUE(h.IsSemantic);
  const base::Json j = hits[0];
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"doc_id", "doc_title", "source_type", "display_text", "heading_context",
                                            "score", "is_semantic"}));

  // The same question in other letter case or blanks reuses its vector.
  const size_t asked = models_.embeddingCalls().size();
  search("  체험학습신청기한 ");
  EXPECT_EQ(models_.embeddingCalls().size(), asked);
  search("Rule A");
  search("rule a\t");
  EXPECT_EQ(models_.embeddingCalls().size(), asked + 1);
  EXPECT_EQ(models_.embeddingCalls().back().prompt, "Rule A");  // asked as typed
}

TEST_F(SearchTest, TopKIsBoundedAndDefaultsToFive) {
  const std::string wide = "신청 제출 학교 수업 담임교사 보호자";
  struct Case {
    int k;
    size_t most;
  };
  for (const Case c : {Case{0, 5}, Case{-1, 5}, Case{11, 5}, Case{10, 10}, Case{1, 1}}) {
    EXPECT_LE(search(wide, c.k).size(), c.most) << c.k;
  }
  EXPECT_EQ(search(wide, 10).size(), 10u);
  EXPECT_EQ(search(wide, 0).size(), 5u);
}

TEST_F(SearchTest, WithTheModelServerStoppedFullTextAloneAnswers) {
  models_.stop();
  std::map<std::string, std::pair<int, int>> found;  // kind -> (found, asked)
  for (const auto& q : recall::questions()) {
    const auto hits = search(q.text);
    for (const auto& h : hits) EXPECT_FALSE(h.IsSemantic);
    bool hit = false;
    for (const auto& h : hits) hit |= h.DocID == q.doc;
    found[q.kind].first += hit;
    found[q.kind].second += 1;
    if (q.kind != "particle") EXPECT_TRUE(hit) << q.text;
  }
  EXPECT_EQ(found["compound"].first, found["compound"].second);
  EXPECT_EQ(found["stem"].first, found["stem"].second);
  EXPECT_TRUE(search("a b").empty());
}

TEST_F(SearchTest, ARefusedQueryOrUnloadedRowsNarrowTheSearch) {
  // Rows written straight to the tables are not seen until a reload.
  rag().db().with([](core::Connection& c) {
    c.exec("INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
           "heading_context, doc_hash) VALUES ('n_0', 'n', '새 문서', 'pdf', 0, '[새 문서]\n독서토론대회 안내', "
           "'독서토론대회 안내', '새 문서', '00000000')");
    c.exec("INSERT INTO rag_fts VALUES ('n_0', '[새 문서]\n독서토론대회 안내', '독서토론대회 안내', '새 문서')");
  });
  models_.stop();
  EXPECT_TRUE(search("독서토론대회").empty());
  rag().warmUpRAGCache();
  EXPECT_EQ(search("독서토론대회").at(0).DocID, "n");
  // Text the full-text engine cannot parse is only a narrower search.
  EXPECT_NO_THROW(search("( AND"));
}

TEST_F(SearchTest, AnEmptyCacheIsReloadedWhenTheTablesHaveRows) {
  // An engine on the same file whose cache was never loaded.
  RagSlot slot;
  slot.publish(std::make_shared<LocalRAG>(core::Store::open(rag().db().path()), nullptr, *embedder_), nullptr);
  ASSERT_TRUE(slot.rag()->snapshot()->chunks.empty());
  models_.stop();
  HybridSearch fresh(slot);
  EXPECT_EQ(fresh.SearchKnowledge("체험학습신청기한", 5).at(0).DocID, "r01");
  EXPECT_EQ(slot.rag()->snapshot()->chunks.size(), rag().snapshot()->chunks.size());
}

}  // namespace
}  // namespace kestrowan::knowledge
