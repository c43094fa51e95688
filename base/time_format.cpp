/*
 * Turns SQLite and RFC 3339 text into UTC time points and back into text. Parsing checks the fixed
 * 19-byte date and time first, then an optional fraction and zone, and computes the seconds by
 * plain arithmetic, so the process's time zone plays no part. Both formatters share one helper,
 * and the text conversion is a parse followed by a format.
 */
#include "base/time_format.h"

#include <cstdio>
#include <ctime>

namespace kestrowan::base {
namespace {

// The length is checked before a byte is read, and `out` is set only on success. Signs and blanks
// are refused, so a parsed value is never negative.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// Days since 1970-01-01 in the Gregorian calendar. Years start in March, so a leap day comes last:
// 1970-01-01 counts as year 1969, era 4, year 369 of the era, day 306, which gives 584388 + 135080
// - 719468 = 0.
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates towards zero; taking off 399 first rounds a negative year down, so -1 falls
  // in era -1 as year 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string format(std::chrono::system_clock::time_point tp, const char* pattern) {
  const std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, pattern, &tm);
  return buf;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseTimestamp(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The size test must come before the separators are indexed; the `||` chain stops at the first
  // failure.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  // Second 60 is let through for leap seconds and lands on second 0 of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  }
  int offset_minutes = 0;
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      int oh, om;
      if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om)) {
        return std::nullopt;
      }
      // Minutes ahead of UTC, taken off below: +09:00 gives 540, so 16:08:09 becomes 07:08:09.
      offset_minutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
      pos += 6;
    }
  }
  // Refuses trailing text, including an unknown zone letter, which leaves `pos` where it was.
  if (pos != s.size()) return std::nullopt;
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset_minutes * 60;
  return std::chrono::system_clock::time_point(std::chrono::seconds(secs));
}

std::string formatRfc3339Utc(std::chrono::system_clock::time_point tp) { return format(tp, "%Y-%m-%dT%H:%M:%SZ"); }

std::string formatSqliteUtc(std::chrono::system_clock::time_point tp) { return format(tp, "%Y-%m-%d %H:%M:%S"); }

std::string sqliteToRfc3339(std::string_view sqlite_text) {
  auto tp = parseTimestamp(sqlite_text);
  if (!tp) return std::string(sqlite_text);
  return formatRfc3339Utc(*tp);
}

}  // namespace kestrowan::base
