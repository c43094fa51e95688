#include "session/password_hash.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "base/base64.h"

namespace kestrowan::session {
namespace {

constexpr char kBcryptPrefix[] = "$2b$";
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

std::array<unsigned char, EVP_MAX_MD_SIZE> sha256(std::string_view data, unsigned int& length) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  return digest;
}

// bcrypt reads at most 72 bytes, and a school server accepts longer passwords: those go in as
// the Base64 of their SHA-256 (44 bytes), so every byte counts and the account works offline too.
std::string bcryptInput(std::string_view password) {
  if (password.size() <= kBcryptMaxPasswordBytes) return std::string(password);
  unsigned int length = 0;
  auto digest = sha256(password, length);
  std::string input = base::base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
  OPENSSL_cleanse(digest.data(), digest.size());
  return input;
}

}  // namespace

std::string hashDeterministic(std::string_view data) {
  unsigned int length = 0;
  const auto digest = sha256(data, length);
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
  if (password.find('\0') != std::string_view::npos) throw PasswordHashError(kNulByte);
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  // A null random buffer makes libxcrypt draw the salt from the system's random source.
  if (crypt_gensalt_rn(kBcryptPrefix, static_cast<unsigned long>(cost), nullptr, 0, salt.data(),
                       static_cast<int>(salt.size())) == nullptr) {
    throw PasswordHashError(kSaltFailed);
  }
  std::string hash = bcryptWith(bcryptInput(password), salt.data());
  if (hash.size() != 60) throw PasswordHashError(kHashFailed);
  return hash;
}

bool verifyOfflinePassword(std::string_view stored_hash, std::string_view password) {
  if (stored_hash.empty()) return false;
  if (stored_hash.substr(0, 2) == "$2") {
    // No hash can have been made from these, so they never match.
    if (password.find('\0') != std::string_view::npos) return false;
    const std::string setting(stored_hash);
    const std::string computed = bcryptWith(bcryptInput(password), setting.c_str());
    return !computed.empty() && equalConstantTime(computed, stored_hash);
  }
  return equalConstantTime(hashDeterministic(password), stored_hash);
}

}  // namespace kestrowan::session
