#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "knowledge/hybrid_search.h"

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

}  // namespace
}  // namespace kestrowan::knowledge
