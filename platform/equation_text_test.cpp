// Equations keep their script at their place in the text export, in both formats.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/engine_document.h"

namespace kestrowan::platform {
namespace {

// Reads in binary mode, so the bytes reach the parser unchanged. A file that cannot be opened is
// recorded as a failure and yields an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EquationText, TheScriptStandsAtTheEquationsPlace) {
  const struct {
    // The whole export is compared, line ends included, so a script that is moved, doubled or
    // dropped fails the case.
    std::string path, text;
  } cases[] = {
      {std::string(KESTROWAN_REALDOCS) + "/hwpx-SimpleEquation.hwpx", "{\"123\"} over {123 sqrt {3466}} sum _{34} ^{12}\r\n"},
      {std::string(KESTROWAN_HWP5_FIXTURES) + "/equation.hwp", "1. 계산하시오: {1} over {2} + sqrt {x} 의 값\r\na `b` c\r\n"},
  };
  for (const auto& c : cases) {
    const std::optional<EngineDocument> doc = EngineDocument::fromBytes(fileBytes(c.path));
    // Ends the test at a document that does not open, as doc->text() needs one.
    ASSERT_TRUE(doc) << c.path;
    EXPECT_EQ(doc->text(), c.text) << c.path;
  }
}

}  // namespace
}  // namespace kestrowan::platform
