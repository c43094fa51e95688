/*
 * Pins the accepted timestamp forms, the refused ones and the exact instant they stand for.
 * Conversions are checked as text first, then one parsed value is compared with both formatters
 * and with its count of seconds.
 */
#include "base/time_format.h"

#include <gtest/gtest.h>

namespace kestrowan::base {
namespace {

TEST(TimeFormatTest, SqliteAndRfc3339TextBecomeUtcRfc3339) {
  // Fractions are dropped, not rounded. Offsets may move the date: 05:00 at +09:00 on 1 January is
  // 20:00 on 31 December of the year before.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-03-05 07:08:09", "2024-03-05T07:08:09Z"},
      {"2024-03-05 07:08:09.123", "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09Z", "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09.5Z", "2024-03-05T07:08:09Z"},
      {"2024-03-05T16:08:09+09:00", "2024-03-05T07:08:09Z"},
      {"2024-01-01T05:00:00+09:00", "2023-12-31T20:00:00Z"},
      {"2024-03-05T00:30:00-05:30", "2024-03-05T06:00:00Z"},
      {"2024-02-29 23:59:59", "2024-02-29T23:59:59Z"},
      {"1970-01-01 00:00:00", "1970-01-01T00:00:00Z"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sqliteToRfc3339(in), out) << in;
}

TEST(TimeFormatTest, TextThatIsNoTimestampIsReturnedUnchanged) {
  // Among these, a date alone is shorter than 19 bytes, full-width digits are not ASCII digits,
  // and an offset needs both its colon and its minutes.
  for (const std::string in : {"", "not a date", "2024-03-05", "2024-13-01 00:00:00", "2024-03-05 25:00:00",
                               "2024-03-05 07:61:00", "2024-03-05T07:08:09+0900", "2024-03-05 07:08:09 extra",
                               "2024/03/05 07:08:09", "２０２４-03-05 07:08:09", "2024-03-05T07:08:09+09"}) {
    EXPECT_EQ(sqliteToRfc3339(in), in);
    EXPECT_FALSE(parseTimestamp(in).has_value()) << in;
  }
}

TEST(TimeFormatTest, FormatsAndParsesTheSameInstant) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(formatRfc3339Utc(epoch), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formatSqliteUtc(epoch), "1970-01-01 00:00:00");

  const auto tp = parseTimestamp("2024-03-05T16:08:09+09:00");
  ASSERT_TRUE(tp.has_value());
  EXPECT_EQ(formatSqliteUtc(*tp), "2024-03-05 07:08:09");
  EXPECT_EQ(parseTimestamp("2024-03-05 07:08:09"), tp);
  // 19787 days of 86400 seconds, plus 25689 seconds for 07:08:09.
  EXPECT_EQ(duration_cast<seconds>(tp->time_since_epoch()).count(), 1709622489);
}

}  // namespace
}  // namespace kestrowan::base
