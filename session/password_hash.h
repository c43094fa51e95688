#pragma once
// The three hashes of the offline sign-in cache and of the personal local password: SHA-256 of an
// identifier, bcrypt of a password, and the check that accepts both bcrypt and the older SHA-256
// form.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrowan::session {

inline constexpr int kBcryptCost = 12;
// bcrypt reads no more than this; a longer password is hashed through its SHA-256 rather than
// silently cut.
inline constexpr size_t kBcryptMaxPasswordBytes = 72;

class PasswordHashError : public std::runtime_error {
 public:
  explicit PasswordHashError(const std::string& text) : std::runtime_error(text) {}
};

// SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string hashDeterministic(std::string_view data);

// bcrypt ("$2b$", 60 characters); a password over 72 bytes through the Base64 of its SHA-256.
// Throws PasswordHashError for a password holding a NUL byte or a failing random source. The error text never holds the password.
std::string hashOfflinePassword(std::string_view password, int cost = kBcryptCost);

// An empty stored hash never matches; "$2..." is checked by bcrypt ("$2a$" and "$2y$" too); any
// other stored hash matches when it equals hashDeterministic(password).
bool verifyOfflinePassword(std::string_view stored_hash, std::string_view password);

}  // namespace kestrowan::session
