/*
 * Checks the answer reader on plain strings, then the storing and the whole task against a test
 * database and a fake model server. The fixture's rows() counts what reached ontology_triples,
 * which is how skipped, moved and failed triples are told apart.
 */
#include "knowledge/ontology_extraction.h"

#include <gtest/gtest.h>

#include "knowledge/wiki_test_support.h"

namespace kestrowan::knowledge {
namespace {

// Builds one element with numbered subject and object, so a case can be put together from distinct
// triples; an empty predicate makes one that is read but not stored.
std::string triple(int i, const std::string& predicate = "포함한다") {
  return "{\"subject\": \"개념" + std::to_string(i) + "\", \"predicate\": \"" + predicate + "\", \"object\": \"대상" +
         std::to_string(i) + "\"}";
}

// The seven-element case shows that the limit of five in the prompt is not enforced by the reader.
// The cut-off case has no "]", so the first reading's two triples stand; the one with text around
// it gets its two from the slice. In the reversed case "[" comes after "]", so no slice is taken.
TEST(OntologyAnswer, EveryTripleReadBeforeABreakIsKept) {
  struct Case {
    std::string content;
    size_t triples;
  } cases[] = {
      {"[" + triple(1) + ", " + triple(2) + "]", 2},
      {"{\"triples\": [" + triple(1) + "," + triple(2) + "," + triple(3) + "]}", 3},
      {"관계를 찾지 못했습니다", 0},
      {"[" + triple(1) + "," + triple(2) + "," + triple(3) + "," + triple(4) + "," + triple(5) + "," + triple(6) + "," +
           triple(7) + "]",
       7},
      {"[" + triple(1) + ", " + triple(2) + ", {\"subject\": \"끊", 2},
      {"결과: [" + triple(1) + ", " + triple(2) + ", {\"subject\" 3] 끝", 2},
      {"] 앞뒤가 바뀜 [", 0},
      {"[]", 0},
  };
  for (const auto& c : cases) {
    const auto triples = readOntologyAnswer(c.content);
    EXPECT_EQ(triples.size(), c.triples) << c.content;
    if (!triples.empty()) {
      EXPECT_EQ(triples[0].Subject, "개념1");
      EXPECT_EQ(triples[0].Predicate, "포함한다");
      EXPECT_EQ(triples[0].Object, "대상1");
    }
  }
}

class OntologyTest : public test_support::WikiFixture {
 protected:
  int64_t rows() { return scalar<int64_t>("SELECT COUNT(*) FROM ontology_triples"); }
};

TEST_F(OntologyTest, EmptyFieldsAreSkippedAndAKnownTripleMovesToTheNewPage) {
  upsertOntologyTriples(*rag_, "wiki_a", {{"규정", "포함한다", "절차"}, {"규정", "", "보고"}, {"", "담당", "교사"}});
  EXPECT_EQ(rows(), 1);
  // The first triple is already stored and only changes its page, the second is new, so the count
  // goes from 1 to 2.
  upsertOntologyTriples(*rag_, "wiki_b", {{"규정", "포함한다", "절차"}, {"교사", "담당한다", "보고"}});
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(scalar("SELECT wiki_id FROM ontology_triples WHERE subject = '규정'"), "wiki_b");
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(DISTINCT confidence) FROM ontology_triples WHERE confidence = 1.0"), 1);
}

TEST_F(OntologyTest, TheLocalServerIsAskedForJsonAndItsTriplesAreStored) {
  // With the peers offline the answer has to come from the local server, whose request body is
  // checked below.
  peers_.online = false;
  // The second of the three triples has an empty predicate, so two rows are expected.
  models_.answerChat(fakes::ModelAnswer::ok("[" + triple(1) + "," + triple(2, "") + "," + triple(3) + "]"));
  extractOntology(modelDeps(), *rag_, std::chrono::milliseconds(5000), "qwen2.5:3b", "주제", "본문", "wiki_p");
  EXPECT_EQ(rows(), 2);
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body["format"], "json");
  EXPECT_EQ(calls[0].body["stream"], false);
  EXPECT_EQ(calls[0].body["options"], (base::Json{{"temperature", 0.1}}));
  EXPECT_EQ(calls[0].userText(), "[주제]\n주제\n\n[본문문서]\n본문");
  EXPECT_TRUE(calls[0].systemText().ends_with("\"object\": \"대상명/단어\"}\n]"));

  // A failed call leaves nothing behind.
  models_.answerChat(fakes::ModelAnswer::failure(500, "boom"));
  extractOntology(modelDeps(), *rag_, std::chrono::milliseconds(5000), "qwen2.5:3b", "주제", "본문", "wiki_q");
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM ontology_triples WHERE wiki_id = 'wiki_q'"), 0);
}

}  // namespace
}  // namespace kestrowan::knowledge
