#include "core/version_compare.h"

#include <charconv>

namespace kestrowan::core {

namespace {

long long partValue(std::string_view part) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // "3-beta" is not a number and counts as 0, like a part that is missing.
  if (ec != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

}  // namespace

std::array<long long, 3> parseSemver(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  std::array<long long, 3> out{0, 0, 0};
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t dot = v.find('.');
    out[i] = partValue(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}

bool semverIsNewer(std::string_view candidate, std::string_view current) {
  return parseSemver(candidate) > parseSemver(current);
}

bool isPlainVersion(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  int groups = 0;
  while (true) {
    size_t digits = 0;
    while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
    if (digits == 0) return false;
    ++groups;
    v.remove_prefix(digits);
    if (v.empty()) return groups <= 3;
    if (v.front() != '.' || groups == 3) return false;
    v.remove_prefix(1);
  }
}

}  // namespace kestrowan::core
