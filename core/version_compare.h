#pragma once
// The program's version and the comparison the updater and the forced-update rule share.
#include <array>
#include <string_view>

namespace kestrowan::core {

inline constexpr char kAppVersion[] = "v1.0.14";
inline constexpr char kUpdaterUserAgent[] = "kestrowan-orvalen/v1.0.14";

// Major, minor and patch; a missing part or one that is not all digits counts as 0.
std::array<long long, 3> parseSemver(std::string_view v);
// True only when candidate is greater than current.
bool semverIsNewer(std::string_view candidate, std::string_view current);
// An optional "v" and one to three dot-separated groups of digits, nothing else.
bool isPlainVersion(std::string_view v);

}  // namespace kestrowan::core
