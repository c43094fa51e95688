#pragma once
// The process's logger: every line goes to standard output and into the ring of the last
// kLogRingCapacity writes, with a "YYYY/MM/DD HH:MM:SS " prefix in local time. Plain console
// prints (consolePrint) bypass the ring.
#include <spdlog/fmt/fmt.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::base {

inline constexpr size_t kLogRingCapacity = 200;

// Routes the logger to the console and the ring. Safe to call more than once.
void initLogging();

void logLine(std::string_view text);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// The ring's entries, oldest first, each one logged line with its prefix and line end.
std::vector<std::string> logRingEntries();

// Plain prints: one whole line to standard output / standard error, not kept in the ring.
void consolePrint(std::string_view line);
void consoleError(std::string_view line);

}  // namespace kestrowan::base
