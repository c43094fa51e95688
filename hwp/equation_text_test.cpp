// Equations keep their script at their place in the text export, in both formats.
#include <gtest/gtest.h>

#include <string>

#include "hwp/engine_document.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::hwp {
namespace {

TEST(EquationText, TheScriptStandsAtTheEquationsPlace) {
  const struct {
    std::string path, text;
  } cases[] = {
      {std::string(KESTROWAN_REALDOCS) + "/hwpx-SimpleEquation.hwpx", "{\"123\"} over {123 sqrt {3466}} sum _{34} ^{12}\r\n"},
      {std::string(KESTROWAN_HWP5_FIXTURES) + "/equation.hwp", "1. 계산하시오: {1} over {2} + sqrt {x} 의 값\r\na `b` c\r\n"},
  };
  for (const auto& c : cases) {
    const std::optional<EngineDocument> doc = EngineDocument::fromBytes(kestrowan::testing::readWholeFile(c.path));
    ASSERT_TRUE(doc) << c.path;
    EXPECT_EQ(doc->text(), c.text) << c.path;
  }
}

}  // namespace
}  // namespace kestrowan::hwp
