#pragma once
// A vector as the side table beside its stored text holds it: its 64-bit floats, little-endian,
// back to back. Copied, not parsed: reading 768 numbers this way costs a fraction of parsing them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrowan::knowledge {

std::string vectorToBytes(std::span<const double> v);
// Whether `bytes` is whole floats (otherwise it is no vector of this form).
bool vectorBytesWhole(std::string_view bytes);
size_t vectorBytesCount(std::string_view bytes);
// Copies the numbers of `bytes` (whole floats) to `at`, room for vectorBytesCount(bytes).
void vectorFromBytes(std::string_view bytes, double* at);

}  // namespace kestrowan::knowledge
