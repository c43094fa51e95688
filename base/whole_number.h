#pragma once
// Whole numbers out of JSON, for the page's call arguments and for records alike: an integer
// within the type's range, or a float with no fraction within it; never read through a double,
// which rounds past 2^53.
#include <cmath>
#include <limits>

#include "base/json.h"

namespace kestrowan::base {

// Null with `out` set, or why `v` is no such number (" is out of range", " must be a whole
// number"), to follow the name of what was read.
template <typename M>
const char* readWholeNumber(const Json& v, M& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<M>::max())) return " is out of range";
    out = static_cast<M>(u);
    return nullptr;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<long long>();
    if (i < static_cast<long long>(std::numeric_limits<M>::min()) ||
        (i > 0 && static_cast<unsigned long long>(i) > static_cast<unsigned long long>(std::numeric_limits<M>::max()))) {
      return " is out of range";
    }
    out = static_cast<M>(i);
    return nullptr;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::trunc(d) != d) return " must be a whole number";
    // The maximum of a 64-bit type rounds up to a power of two as a double: the bound is one past it.
    if (d < static_cast<double>(std::numeric_limits<M>::min()) ||
        d >= static_cast<double>(std::numeric_limits<M>::max()) + 1.0) {
      return " is out of range";
    }
    out = static_cast<M>(d);
    return nullptr;
  }
  return " must be a whole number";
}

}  // namespace kestrowan::base
