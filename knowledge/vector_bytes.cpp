/*
 * Turns doubles into little-endian bytes and back, by one plain copy where the machine has that
 * order and by swapping each number's bytes elsewhere.
 */
#include "knowledge/vector_bytes.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kestrowan::knowledge {

std::string vectorToBytes(std::span<const double> v) {
  std::string out(v.size() * sizeof(double), '\0');
  if constexpr (std::endian::native == std::endian::little) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
  } else {
    for (size_t i = 0; i < v.size(); ++i) {
      const uint64_t le = __builtin_bswap64(std::bit_cast<uint64_t>(v[i]));
      std::memcpy(out.data() + i * sizeof le, &le, sizeof le);
    }
  }
  return out;
}

bool vectorBytesWhole(std::string_view bytes) { return bytes.size() % sizeof(double) == 0; }

// Rounds down: 20 bytes count as 2 numbers, and vectorFromBytes leaves the last 4 uncopied.
size_t vectorBytesCount(std::string_view bytes) { return bytes.size() / sizeof(double); }

void vectorFromBytes(std::string_view bytes, double* at) {
  const size_t n = vectorBytesCount(bytes);
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(at, bytes.data(), n * sizeof(double));
  } else {
    for (size_t i = 0; i < n; ++i) {
      uint64_t le = 0;
      std::memcpy(&le, bytes.data() + i * sizeof le, sizeof le);
      at[i] = std::bit_cast<double>(__builtin_bswap64(le));
    }
  }
}

}  // namespace kestrowan::knowledge
