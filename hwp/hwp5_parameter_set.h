#pragma once
// The format's parameter sets, as fields and named cells carry their names: a set id, an item
// count, then items of a 4-byte id, a 2-byte type and a value whose size the type gives.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::hwp {

// The first string item of the set that starts at `at`; nullopt when the set holds none or its
// items run past the data or are of a type whose size is unknown.
std::optional<std::u16string> hwp5ParameterSetString(std::string_view data, size_t at = 0);

}  // namespace kestrowan::hwp
