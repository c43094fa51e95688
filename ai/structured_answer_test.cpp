/*
 * Pins the border between data and prose, including bracketed words and placeholders that look
 * like JSON but do not parse, and an empty object within a sentence, which counts as prose
 * although "[]" alone counts as data.
 */
#include "ai/structured_answer.h"

#include <gtest/gtest.h>

namespace kestrowan::ai {
namespace {

TEST(StructuredAnswer, DataAnswersAreToldFromProse) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"([{"title": "보고서 제출", "description": "기한 내", "checklist": ["결재"]}])", true},
      {"```json\n[{\"title\": \"a\"}]\n```", true},
      {"  {\"항목1\": \"내용\"}  ", true},
      {"[]", true},
      {"다음과 같습니다:\n[{\"title\": \"a\", \"checklist\": []}]\n이상입니다.", true},
      {"답변입니다. {\"내용1\": \"작성할 내용\"} 끝", true},
      {"성실하고 배려심이 깊으며 친구들과 잘 어울림.", false},
      {"[학생1]은 수업에 적극적으로 참여함.", false},
      {"[점수] 85\n[피드백] 논리적임.", false},
      {"85", false},
      {"목표 {달성} 여부를 점검함.", false},
      {"{}를 사용하는 표기", false},
      {"", false},
  };
  for (const auto& [text, structured] : cases) EXPECT_EQ(isStructuredAnswer(text), structured) << text;
}

}  // namespace
}  // namespace kestrowan::ai
