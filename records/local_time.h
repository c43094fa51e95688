#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace kestrowan::records {

// Local time in RFC 3339 with whole seconds and the local offset ("Z" when it is UTC).
std::string formatLocalRfc3339(std::chrono::system_clock::time_point tp);
int64_t unixMillis(std::chrono::system_clock::time_point tp);

}  // namespace kestrowan::records
