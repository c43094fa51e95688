/*
 * Compares whole outputs of cleanProfanity, including words that touch: 시발시발 is two matches and
 * gives six asterisks. Ordinary and empty texts must come back unchanged.
 */
#include "ai/profanity_filter.h"

#include <gtest/gtest.h>

namespace kestrowan::ai {
namespace {

TEST(ProfanityFilter, Cases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"성실하고 배려심이 깊음.", "성실하고 배려심이 깊음."},
      {"개지랄", "***"},
      {"지랄 말고 개지랄도 말 것", "*** 말고 ***도 말 것"},
      {"시발시발 씨발", "****** ***"},
      {"병신머저리또라이", "*********"},
      {"좆같은", "***같은"},
      {"", ""},
      {"Quota 존나 많음", "Quota *** 많음"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanProfanity(in), out) << in;
}

}  // namespace
}  // namespace kestrowan::ai
