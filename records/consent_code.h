#pragma once
#include <string>

namespace kestrowan::records {

inline constexpr int kConsentCodeLength = 6;

// Six decimal digits, each uniform, from the cryptographic random source; may begin with zeros.
// Throws std::runtime_error when the random source fails.
std::string generateRandomLocalConsentCode();

}  // namespace kestrowan::records
