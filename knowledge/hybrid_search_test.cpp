#include "knowledge/hybrid_search.h"

#include <gtest/gtest.h>

#include <deque>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <vector>

#include "base/utf8_text.h"
#include "knowledge/knowledge_test_support.h"
#include "knowledge/recall_fixture.h"
#include "tests/fakes/flag.h"

namespace kestrowan::knowledge {
namespace {

using test_support::KnowledgeTest;

// Far beyond any search here: a wait that reaches it is a search that waited its turn.
constexpr std::chrono::seconds kBackstop{60};

// A literal with the NULs inside it.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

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
      // Repeats add nothing; nor do repeated windows of one word.
      {"학교 폭력 학교 폭력 학교", R"("학교"* OR "폭력"*)"},
      {"하하하하", R"("하하하하"* OR "하하"*)"},
      // Control characters go with the quotes; blanks among them still separate.
      {bytes("학교\0 폭력"), R"("학교"* OR "폭력"*)"},
      {"\x01학교\x7f\x1b \xc2\x85신고", R"("학교"* OR "신고"*)"},
  };
  for (const auto& c : cases) EXPECT_EQ(buildFtsQuery(c.question), c.want) << c.question;
  EXPECT_EQ(queryCacheKey("  Hello 교실 \n"), "hello 교실");
}

TEST(FtsQuery, ALongQuestionKeepsItsFirstTermsUpToTheBound) {
  std::string many;
  std::string want;
  for (size_t i = 0; i < 3000; ++i) {
    const std::string word = "낱말" + std::to_string(i % 500);
    many += word + " ";
    if (i < kMaxPrefixQueries) want += (i ? " OR \"" : "\"") + word + "\"*";
  }
  EXPECT_EQ(buildFtsQuery(many), want);
  // One long word: itself and its first windows.
  std::string word;
  for (int i = 0; i < 60; ++i) word += i % 2 ? "가" : std::to_string(i % 10);
  const std::string query = buildFtsQuery(word);
  size_t parts = 1;
  for (size_t at = query.find(" OR "); at != std::string::npos; at = query.find(" OR ", at + 1)) ++parts;
  EXPECT_LE(parts, kMaxPrefixQueries);
  EXPECT_EQ(query.rfind("\"" + word + "\"* OR ", 0), 0u);
}

// Past the bound the words matching fewest rows stay, in the question's order; words matching
// nothing go. Up to the bound the question's own query stands, counts or not.
TEST(FtsQuery, ALongQuestionKeepsItsRarestWords) {
  std::string question;
  std::map<std::string, int64_t> counts;
  for (int i = 0; i < 24; ++i) {
    const std::string word = "낱말" + std::to_string(i);
    question += word + " ";
    counts[word] = i % 4 == 0 ? 0 : 1000 - i * 10;  // later words rarer; every fourth absent
  }
  const auto matches = [&](const std::string& text) { return counts.at(text); };
  std::string want;
  for (int i = 0, kept = 0; i < 24; ++i) {
    // 18 words match; the 16 rarest are the last 16 of them, words 3 to 23 less 4, 8, ...
    if (i % 4 == 0 || i < 3) continue;
    want += (kept++ ? " OR \"" : "\"") + ("낱말" + std::to_string(i)) + "\"*";
  }
  EXPECT_EQ(boundedFtsQuery(question, matches), want);
  EXPECT_EQ(boundedFtsQuery("학교 폭력", [](const std::string&) { return int64_t{0}; }), buildFtsQuery("학교 폭력"));
}

// Steps after the two searches, on lists made by hand.
TEST(Fusion, WeightsRanksAndLimitsEachTitleToThree) {
  // The chunks' texts are views: their ids are kept here.
  std::deque<std::string> ids;
  const auto kept = [&](std::string id) -> std::string_view { return ids.emplace_back(std::move(id)); };
  std::vector<cachedChunk> chunks;
  for (int i = 0; i < 10; ++i) chunks.push_back({kept("a_" + std::to_string(i)), "a", "같은 제목", "pdf", i, "", "본문", "같은 제목", {}, 0});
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
    many[i] = {kept("m_" + std::to_string(i)), "m", kept("t" + std::to_string(i)), "pdf", 0, "", "", "", {}, 0};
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
    if (q.kind != "particle") { EXPECT_TRUE(hit) << q.text; }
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

// A search holding its connection (a long full-text query) does not hold up the next one.
TEST_F(SearchTest, TwoSearchesRunAtOnceWhileOneHoldsItsConnection) {
  std::promise<void> release;
  std::promise<void> holding;
  auto held = std::async(std::launch::async, [&] {
    auto lease = rag().searchDb();
    lease->with([&](core::Connection&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  holding.get_future().wait();
  // Answered while the first is held; the first is let go only after, or past a backstop far
  // beyond any search, so that a second search waiting its turn fails the test instead of hanging.
  auto second = std::async(std::launch::async, [&] { return search("체험학습신청기한"); });
  const bool answered = second.wait_for(kBackstop) == std::future_status::ready;
  release.set_value();
  held.get();
  ASSERT_TRUE(answered);
  EXPECT_EQ(second.get().at(0).DocID, "r01");
}

// A filled template: twenty words found nowhere before the one that names the rule.
TEST_F(SearchTest, ALongQuestionIsSearchedByTheWordsTheIndexHolds) {
  models_.stop();
  std::string question;
  for (int i = 0; i < 20; ++i) question += "없는낱말" + std::to_string(i) + " ";
  const auto hits = search(question + "전담기구");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].DocID, "r03");
}

TEST_F(SearchTest, AModelServerThatNeverAnswersCostsASearchSeconds) {
  test_support::SilentListener silent;
  LocalEmbedder stalled(http_, ai::LocalModelServer(silent.baseUrl()));
  // The server never answers, so only a time-out ends the wait: the search asks for its own short
  // one, shortened here to a tenth of a second.
  via_->redirect(stalled, std::chrono::milliseconds(100));
  const auto hits = search("체험학습신청기한");
  EXPECT_EQ(via_->asked.load(), kQueryEmbeddingTimeout.count());
  EXPECT_NE(via_->lastError().find("Client.Timeout exceeded"), std::string::npos) << via_->lastError();
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].DocID, "r01");
  for (const auto& h : hits) EXPECT_FALSE(h.IsSemantic);
  // Nothing cached: the next search asks again.
  search("체험학습신청기한");
  EXPECT_EQ(via_->calls.load(), 2);
}

TEST_F(SearchTest, AQuestionWithControlCharactersStillSearchesItsText) {
  models_.stop();
  const auto hits = search(bytes("체험학습\0신청기한\x01"));
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].DocID, "r01");
}

// The end of a notice and its short last section are found by full text and by vector.
TEST_F(SearchTest, TheLastLineAndAShortSectionOfANoticeAreFound) {
  std::string notice = "# 체육관 이용 안내\n";
  for (int i = 0; i < 9; ++i) {
    std::string line = std::to_string(i);
    while (base::runeCount(line) < 130) line += " 체육관은 방과후와 주말에 예약하여 사용한다";
    notice += base::truncateRunes(line, 130) + "\n";
  }
  notice += "체육관고유단어 사용 안내는 행정실에 문의한다.\n## 신청 기한\n3월 5일까지 담임교사에게 제출";
  services_->index.IndexDocument("gym", "체육관 공지", "text", notice);
  settle();
  auto holds = [](const std::vector<RAGSearchResult>& hits, const std::string& text) {
    for (const auto& h : hits) {
      if (h.DocID == "gym" && h.DisplayText.find(text) != std::string::npos) return true;
    }
    return false;
  };
  // By vector: the chunks have vectors, and among the notice's chunks each question's nearest
  // one holds its text.
  const auto snap = rag().snapshot();
  for (const auto& [question, text] : std::vector<std::pair<std::string, std::string>>{
           {"체육관고유단어 사용 안내는 행정실에 문의", "행정실에 문의한다"},
           {"3월 5일까지 담임교사에게 제출", "3월 5일까지"}}) {
    const Vector q = fakes::bigramEmbedding(question, kDim);
    const cachedChunk* best = nullptr;
    double top = -1;
    for (const cachedChunk* c : snap->chunks) {
      if (c->docID != "gym") continue;
      const double sim = cosineSim(q, c->embedding);
      if (sim > top) top = sim, best = c;
    }
    ASSERT_NE(best, nullptr);
    EXPECT_NE(best->displayText.find(text), std::string::npos) << question;
    EXPECT_TRUE(holds(search(question), text)) << question;
  }
  models_.stop();
  EXPECT_TRUE(holds(search("행정실"), "행정실에 문의한다"));
  EXPECT_TRUE(holds(search("담임교사에게"), "3월 5일까지"));
}

// A large index, written straight to the tables, and a question as long as a filled template.
class LongQuestionTest : public KnowledgeTest {
 protected:
  static constexpr int kChunks = 50000;
  static inline const std::vector<std::string> kWords = {
      "학교", "학생", "교사", "수업", "운영", "계획", "관리", "지원", "안내", "평가", "담임", "학년", "학부모",
      "생활", "지도", "규정", "기준", "시행", "제출", "확인", "처리", "업무", "문서", "결재", "기간", "방법"};
  void SetUp() override {
    start();
    models_.stop();
    test_support::writeChunks(rag().db(), kChunks, [](int i) {
      std::string body;
      for (int w = 0; w < 30; ++w) body += kWords[(i * 7 + w * 3) % kWords.size()] + " ";
      return test_support::BulkChunk{"d" + std::to_string(i / 40), i % 40, body, {}};
    }, true);
    rag().db().with([](core::Connection& c) { c.exec("INSERT INTO rag_meta (key, value) VALUES ('wiki_status_d1', 'done')"); });
    rag().warmUpRAGCache();
  }
};

// Holds the first query that steps on any search connection (SQLite's progress handler on each)
// until the test lets it go, or past a backstop; notes whether it went on before it was let go.
class HeldQuery {
 public:
  explicit HeldQuery(LocalRAG& rag) : rag_(rag) { install(this); }
  ~HeldQuery() {
    open();
    install(nullptr);
  }
  HeldQuery(const HeldQuery&) = delete;
  HeldQuery& operator=(const HeldQuery&) = delete;

  bool waitEntered() { return entered_.wait(kBackstop); }
  void open() { open_.set(); }
  bool wentOn() { return went_on_.isSet(); }

 private:
  void install(HeldQuery* self) {
    // Every connection of the pool at once, so none is in a search meanwhile.
    std::vector<SearchConnections::Lease> all;
    for (size_t i = 0; i < kSearchConnections; ++i) all.push_back(rag_.searchDb());
    for (auto& lease : all) {
      lease->with([&](core::Connection& c) { sqlite3_progress_handler(c.raw(), self ? 16 : 0, self ? &step : nullptr, self); });
    }
  }
  static int step(void* self) {
    auto& held = *static_cast<HeldQuery*>(self);
    if (!held.entered_.set()) return 0;
    held.open_.wait(kBackstop);
    held.went_on_.set();
    return 0;
  }

  LocalRAG& rag_;
  kestrowan::testing::Flag entered_, open_, went_on_;
};

TEST_F(LongQuestionTest, AnswersAndLeavesTheStatusReadsAlone) {
  std::string question;
  for (int i = 0; i < 3000; ++i) question += kWords[i % kWords.size()] + (i % 5 ? "" : std::to_string(i)) + " ";
  HeldQuery held(rag());
  auto searching = std::async(std::launch::async, [&] { return services_->search.SearchKnowledge(question, 5); });
  ASSERT_TRUE(held.waitEntered());
  // What the knowledge page polls every 5 seconds, on the connection indexing writes with, read
  // while the search is held inside its query.
  const auto status = rag().db().with([](core::Connection& c) {
    auto st = c.prepare("SELECT value FROM rag_meta WHERE key = 'wiki_status_d1'");
    return st.step() ? st.text(0) : std::string();
  });
  EXPECT_FALSE(held.wentOn()) << "the status read waited for the search";
  held.open();
  EXPECT_EQ(status, "done");
  const auto hits = searching.get();
  EXPECT_EQ(hits.size(), 5u);
}

}  // namespace
}  // namespace kestrowan::knowledge
