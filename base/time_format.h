#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::base {

// SQLite's DATETIME text ("YYYY-MM-DD HH:MM:SS[.fff]", UTC) as RFC 3339 UTC ("YYYY-MM-DDTHH:MM:SSZ").
// Text already in RFC 3339 form is normalised to UTC; anything else is returned unchanged.
std::string sqliteToRfc3339(std::string_view sqlite_text);

// Parses SQLite DATETIME text or RFC 3339 (with Z or an offset) into a UTC time point.
std::optional<std::chrono::system_clock::time_point> parseTimestamp(std::string_view text);

std::string formatRfc3339Utc(std::chrono::system_clock::time_point tp);
// "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's CURRENT_TIMESTAMP writes it.
std::string formatSqliteUtc(std::chrono::system_clock::time_point tp);

}  // namespace kestrowan::base
