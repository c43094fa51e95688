/*
 * Runs WikiReads against a real store that the fixture fills by plain SQL, so pages and triples
 * can take shapes the synthesis would not write. The tests cover search scoring and order, the
 * conversion of times and document ids, the graph's limit and node merging, and the answers given
 * when neither engine nor synthesizer is there. Tests that need the engine call start() before
 * they add rows.
 */
#include "knowledge/wiki_reads.h"

#include <gtest/gtest.h>

#include "knowledge/knowledge_test_support.h"

namespace kestrowan::knowledge {
namespace {

using test_support::errorOf;

class WikiReadsTest : public test_support::KnowledgeTest {
 protected:
  // created_at and the model are fixed, so a test varies only the updated time, which decides the
  // order of pages with equal scores. The ids go in as raw text so that malformed lists can be
  // stored.
  void addPage(const std::string& id, const std::string& topic, const std::string& content, const std::string& updated,
               const std::string& ids = "[\"d1\"]") {
    rag().db().with([&](core::Connection& c) {
      c.exec(
          "INSERT INTO wiki_pages (id, topic, content, source_doc_ids, synth_model, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, 'gpt-4o-mini', '2025-03-01 08:00:00', ?)",
          id, topic, content, ids, updated);
    });
  }
  // An empty wiki is stored as empty text, not NULL; the graph treats both as no page.
  void addTriple(const std::string& s, const std::string& p, const std::string& o, const std::string& wiki) {
    rag().db().with([&](core::Connection& c) {
      c.exec("INSERT INTO ontology_triples (subject, predicate, object, wiki_id) VALUES (?, ?, ?, ?)", s, p, o, wiki);
    });
  }
  static std::vector<std::string> ids(const std::vector<WikiPage>& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) out.push_back(p.id);
    return out;
  }
};

TEST_F(WikiReadsTest, SearchScoresTopicAndContentPerTermAndListsTripleMatchesLast) {
  auto& wiki = start().wiki;
  addPage("both", "학교폭력 신고", "신고 절차", "2025-03-01 09:00:00");   // 2+2 +1 = 5
  addPage("topic", "학교폭력 예방", "예방 교육", "2025-03-02 09:00:00");  // 2
  addPage("content", "생활 지도", "학교폭력 신고 접수", "2025-03-03 09:00:00");  // 1+1 = 2
  addPage("triple", "출결", "지각", "2025-03-04 09:00:00");
  addTriple("출결", "포함한다", "학교폭력 신고", "triple");
  // The limit falls between two pages scoring 2: "content" is a day newer than "topic" and takes
  // the second place.
  EXPECT_EQ(ids(wiki.SearchWikiPages("학교폭력 신고", 2)), (std::vector<std::string>{"both", "content"}));
  // "triple" is the newest page but scores 0, since its terms occur only in a triple's object; the
  // score outranks the date.
  EXPECT_EQ(ids(wiki.SearchWikiPages("학교폭력 신고", 10)),
            (std::vector<std::string>{"both", "content", "topic", "triple"}));
  // A one-character query is its own term.
  EXPECT_EQ(ids(wiki.SearchWikiPages("각", 10)), (std::vector<std::string>{"triple"}));
  // The empty query matches all four pages.
  EXPECT_EQ(wiki.SearchWikiPages("", 10).size(), 4u);
  // Terms reach the statement only as bound values.
  EXPECT_TRUE(wiki.SearchWikiPages("%' OR 1=1 --", 10).empty());
  // For this single term "both" scores 2 + 1 = 3, ahead of "content" with 1, so it is the one page
  // returned.
  const auto page = wiki.SearchWikiPages("신고", 1).at(0);
  EXPECT_EQ(page.created_at, "2025-03-01T08:00:00Z");
  EXPECT_EQ(page.source_doc_ids, std::vector<std::string>{"d1"});
}

TEST_F(WikiReadsTest, PagesComeNewestFirstWithUtcTimesAndUnreadableIdsAsEmpty) {
  auto& wiki = start().wiki;
  EXPECT_TRUE(wiki.GetWikiPages().empty());
  // The two lists fail at different steps: "not json" does not parse, while "[1, 2]" is an array
  // whose elements are not strings. Both pages must still be listed.
  addPage("old", "급식", "급식 안내", "2025-03-01 09:00:00", "not json");
  addPage("new", "급식 위생", "급식 점검", "2025-03-05 09:00:00", "[1, 2]");
  const auto pages = wiki.GetWikiPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].id, "new");
  EXPECT_EQ(pages[0].updated_at, "2025-03-05T09:00:00Z");
  EXPECT_TRUE(pages[0].source_doc_ids.empty());
  EXPECT_TRUE(pages[1].source_doc_ids.empty());
  // Equal scores: the newer page first.
  EXPECT_EQ(ids(wiki.SearchWikiPages("급식", 10)), (std::vector<std::string>{"new", "old"}));
  // Comparing the dumped text pins the field names and their order as well as the values.
  EXPECT_EQ(base::Json(wiki.GetWikiPage("old")).dump(),
            R"({"id":"old","topic":"급식","content":"급식 안내","source_doc_ids":[],"synth_model":"gpt-4o-mini",)"
            R"("created_at":"2025-03-01T08:00:00Z","updated_at":"2025-03-01T09:00:00Z"})");
}

TEST_F(WikiReadsTest, TheGraphShowsTwoHundredTriplesAndOutlivesADeletedPage) {
  auto& wiki = start().wiki;
  // More triples than the query's limit of 200, so the count shows the cut.
  for (int i = 0; i < 250; ++i) addTriple("s" + std::to_string(i), "p", "o" + std::to_string(i), "wiki_a");
  EXPECT_EQ(wiki.GetOntologyGraph().links.size(), 200u);
  // Empties the table so the second half counts only its own three triples.
  rag().db().with([](core::Connection& c) { c.exec("DELETE FROM ontology_triples"); });

  addPage("wiki_a", "규정", "본문", "2025-03-01 09:00:00");
  addTriple("규정", "포함한다", "절차", "wiki_a");
  addTriple("절차", "담당한다", "교사", "");
  // The same subject under a second wiki_id: the later row replaces "wiki_a", so the node ends
  // with "wiki_b" although no such page was added.
  addTriple("규정", "참조한다", "법률", "wiki_b");
  wiki.DeleteWikiPage("wiki_a");
  EXPECT_FALSE(errorOf([&] { wiki.GetWikiPage("wiki_a"); }).empty());
  const auto graph = wiki.GetOntologyGraph();
  ASSERT_EQ(graph.links.size(), 3u);
  std::map<std::string, std::string> nodes;
  // Keyed by name, so the check does not depend on the order of the nodes.
  for (const auto& n : graph.nodes) nodes[n.id] = n.wiki_id;
  EXPECT_EQ(nodes, (std::map<std::string, std::string>{
                       {"규정", "wiki_b"}, {"절차", ""}, {"교사", ""}, {"법률", ""}}));
  EXPECT_EQ(base::Json(graph)["links"][0], (base::Json{{"source", "규정"}, {"target", "절차"}, {"label", "포함한다"}}));
}

TEST_F(WikiReadsTest, WithoutTheEngineOrTheSynthesizer) {
  // Built directly instead of through start(), so the slot holds neither engine nor synthesizer.
  // Reads with an empty answer give it, and the delete is a quiet no-op.
  KnowledgeServices services(KnowledgeDeps{http_, {}, nullptr, embedder_.get()});
  auto& wiki = services.wiki;
  EXPECT_TRUE(wiki.GetWikiPages().empty());
  EXPECT_TRUE(wiki.SearchWikiPages("급식", 5).empty());
  EXPECT_EQ(errorOf([&] { wiki.GetWikiPage("x"); }), "localrag not init");
  EXPECT_EQ(errorOf([&] { wiki.GetOntologyGraph(); }), "localrag not init");
  EXPECT_EQ(wiki.GetWikiSynthesisStatus("x"), "none");
  EXPECT_EQ(errorOf([&] { wiki.TriggerWikiSynthesis("x"); }), "wiki synthesizer not init");
  EXPECT_NO_THROW(wiki.DeleteWikiPage("x"));
}

}  // namespace
}  // namespace kestrowan::knowledge
