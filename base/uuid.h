#pragma once
#include <string>

namespace kestrowan::base {

// Random (version 4) UUID in lower-case 8-4-4-4-12 form, from the cryptographic random source.
std::string newUuid();

// Fills `size` bytes from the cryptographic random source; throws std::runtime_error when it fails.
std::string randomBytes(size_t size);

}  // namespace kestrowan::base
