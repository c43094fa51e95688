#include "session/password_hash.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace kestrowan::session {
namespace {

constexpr char kBcryptPrefix[] = "$2b$";
constexpr char kTooLong[] = "bcrypt: password length exceeds 72 bytes";
constexpr char kNulByte[] = "bcrypt: password contains a NUL byte";
constexpr char kSaltFailed[] = "bcrypt: cannot make a salt";
constexpr char kHashFailed[] = "bcrypt: hashing failed";

bool equalConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// crypt_data is large (about 32 KiB): kept off the stack and wiped after use.
struct CryptScratch {
  CryptScratch() : data(std::make_unique<crypt_data>()) {}
  ~CryptScratch() { OPENSSL_cleanse(data.get(), sizeof(crypt_data)); }
  std::unique_ptr<crypt_data> data;
};

// The bcrypt text for `password` under `setting`, or "" when crypt refuses.
std::string bcryptWith(const std::string& password, const char* setting) {
  CryptScratch scratch;
  const char* out = crypt_rn(password.c_str(), setting, scratch.data.get(), sizeof(crypt_data));
  if (out == nullptr || out[0] != '$') return {};
  return out;
}

}  // namespace

std::string hashDeterministic(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::string hashOfflinePassword(std::string_view password, int cost) {
  if (password.size() > kBcryptMaxPasswordBytes) throw PasswordHashError(kTooLong);
  if (password.find('\0') != std::string_view::npos) throw PasswordHashError(kNulByte);
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  // A null random buffer makes libxcrypt draw the salt from the system's random source.
  if (crypt_gensalt_rn(kBcryptPrefix, static_cast<unsigned long>(cost), nullptr, 0, salt.data(),
                       static_cast<int>(salt.size())) == nullptr) {
    throw PasswordHashError(kSaltFailed);
  }
  std::string hash = bcryptWith(std::string(password), salt.data());
  if (hash.size() != 60) throw PasswordHashError(kHashFailed);
  return hash;
}

bool verifyOfflinePassword(std::string_view stored_hash, std::string_view password) {
  if (stored_hash.empty()) return false;
  if (stored_hash.substr(0, 2) == "$2") {
    // No hash can have been made from these, so they never match (bcrypt would cut them short).
    if (password.size() > kBcryptMaxPasswordBytes || password.find('\0') != std::string_view::npos) return false;
    const std::string setting(stored_hash);
    const std::string computed = bcryptWith(std::string(password), setting.c_str());
    return !computed.empty() && equalConstantTime(computed, stored_hash);
  }
  return equalConstantTime(hashDeterministic(password), stored_hash);
}

}  // namespace kestrowan::session
