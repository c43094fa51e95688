/*
 * Table-driven checks of the JSON readers, followed by tests of two small helpers: the consent
 * code generator and the path segment encoder. The cases concentrate on edges, such as the ends of
 * the 64-bit range, numbers beyond a double and texts of the wrong shape. Error texts are compared
 * in full where the position in the input matters.
 */
#include "records/json_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "records/consent_code.h"
#include "records/path_segment.h"

namespace kestrowan::records {
namespace {

using core::test_support::returnedError;

TEST(SafeIntValTest, ReadsNumbersAndLeadingDigits) {
  const struct {
    const char* json;
    int64_t value;
  } cases[] = {
      {"3", 3},
      {"-4", -4},
      {"9007199254740993", 9007199254740993},
      {"2.9", 2},
      {"-2.9", -2},
      {R"("3반")", 3},
      {R"("  -12abc")", -12},
      {R"("+7")", 7},
      {R"("반3")", 0},
      {R"("")", 0},
      {R"("99999999999999999999")", 0},
      // Twenty digits whose first nineteen still fit: the tenfold step passes 2^64.
      {R"("20000000000000000000")", 0},
      {R"("-20000000000000000000")", 0},
      {R"("9223372036854775807")", 9223372036854775807},
      {R"("-9223372036854775808")", std::numeric_limits<int64_t>::min()},
      {"1e300", 0},
      {"18446744073709551615", 0},
      {"null", 0},
      {"true", 0},
      {"{}", 0},
      {"[1]", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(safeIntVal(base::Json::parse(c.json)), c.value) << c.json;
  // A missing member gives 0 just as an unusable value does.
  EXPECT_EQ(safeIntField(base::Json::object(), "number"), 0);
}

TEST(ObjectTextTest, RefusesWhatIsNotTheExpectedShape) {
  EXPECT_NO_THROW(parseObjectText("{}"));
  EXPECT_NO_THROW(parseObjectArrayText("[]"));
  EXPECT_NO_THROW(parseObjectArrayText(R"([{"id":"a"}])"));
  // Covers both kinds of refusal: texts that do not parse, such as "{", and valid JSON of another
  // type, such as null.
  for (const char* text : {"", "[]", "null", "3", "{"}) EXPECT_ANY_THROW(parseObjectText(text)) << text;
  // In the mixed array the first element is fine and the second is not, which shows that the check
  // goes past the first.
  for (const char* text : {"", "{}", "[1]", R"([{}, "x"])", "[null]"}) EXPECT_ANY_THROW(parseObjectArrayText(text)) << text;
}

TEST(ObjectTextTest, NumbersBeyondADoubleReadLikeOtherUnreadableNumbers) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"number": 1e309})", "parse error at line 1, column 16: syntax error while parsing value - invalid number; number out of range"},
      {"{\n \"grade\": -1e400\n}", "parse error at line 2, column 16: syntax error while parsing value - invalid number; number out of range"},
      {R"({"number": 1.})", "parse error at line 1, column 14: syntax error while parsing value - invalid number; expected digit after '.'"},
  };
  // The third case fails in the parser itself, the first two in the conversion to a double. All
  // must give the same form of message, with line and column.
  for (const auto& c : cases) {
    EXPECT_EQ(returnedError([&] { parseObjectText(c.text); }), c.message) << c.text;
  }
  EXPECT_THROW(parseObjectArrayText(R"([{"grade": 1e309}])"), core::OpError);
}

TEST(ConsentCodeTest, SixDigitsThatVary) {
  std::set<std::string> seen;
  // Counts digits over all codes, to catch a generator whose codes differ but favour some digits.
  int digit_counts[10] = {};
  for (int i = 0; i < 500; ++i) {
    const std::string code = generateRandomLocalConsentCode();
    ASSERT_EQ(code.size(), 6u);
    for (const char c : code) {
      ASSERT_TRUE(c >= '0' && c <= '9') << code;
      ++digit_counts[c - '0'];
    }
    seen.insert(code);
  }
  // With a million possible codes, 500 even draws should hardly ever repeat; the margin of nine
  // repeats keeps the test from failing by chance.
  EXPECT_GT(seen.size(), 490u);
  // 3000 digits: every digit shows up often (expected 300 each).
  for (const int count : digit_counts) EXPECT_GT(count, 200);
}

TEST(PathSegmentTest, EncodesEverythingOutsideTheUnreservedSet) {
  EXPECT_EQ(encodePathSegment("abc-DEF_1.2~"), "abc-DEF_1.2~");
  EXPECT_EQ(encodePathSegment("a/b"), "a%2Fb");
  // The percent sign is encoded as well, so text that already looks escaped comes back unchanged
  // after one decoding.
  EXPECT_EQ(encodePathSegment("%2F"), "%252F");
  EXPECT_EQ(encodePathSegment("..."), "...");
  // The explicit length keeps the zero byte and the b after it; built from the literal alone, the
  // string would end at "a".
  EXPECT_EQ(encodePathSegment(std::string("a\0b", 3)), "a%00b");
  // One and two dots have a special meaning as path segments and an empty segment names nothing,
  // so these give nullopt; three dots are an ordinary name.
  EXPECT_EQ(encodePathSegment("."), std::nullopt);
  EXPECT_EQ(encodePathSegment(".."), std::nullopt);
  EXPECT_EQ(encodePathSegment(""), std::nullopt);
}

}  // namespace
}  // namespace kestrowan::records
