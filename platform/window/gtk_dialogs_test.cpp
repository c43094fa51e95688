#include "platform/window/gtk_dialogs.h"

#include <gtest/gtest.h>

namespace kestrowan::platform {
namespace {

TEST(CaseInsensitivePatternTest, LettersMatchEitherCase) {
  EXPECT_EQ(caseInsensitivePattern("*.hwp"), "*.[hH][wW][pP]");
  EXPECT_EQ(caseInsensitivePattern("*.XLSX"), "*.[xX][lL][sS][xX]");
  EXPECT_EQ(caseInsensitivePattern("*"), "*");
  EXPECT_EQ(caseInsensitivePattern("보고서*.pdf"), "보고서*.[pP][dD][fF]");  // non-ASCII bytes untouched
}

}  // namespace
}  // namespace kestrowan::platform
