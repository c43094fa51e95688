#pragma once
// Field encryption of the secure store: AES-256-GCM under the per-user local key. A stored field
// is padded standard Base64 of nonce (12 bytes), ciphertext and tag (16 bytes).
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct evp_cipher_st;      // OpenSSL's EVP_CIPHER
struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX

namespace kestrowan::core {

// Encrypt without a usable key, or a failing random source or cipher.
class CryptoError : public std::runtime_error {
 public:
  explicit CryptoError(const std::string& text) : std::runtime_error(text) {}
};

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// The key never changes once built, so any number of threads may share one instance.
class Crypto {
 public:
  // Without a key: Encrypt fails for non-empty text, Decrypt passes everything through.
  Crypto();
  // A key of any length other than 32 bytes counts as no usable key.
  explicit Crypto(std::string_view key);
  ~Crypto();
  Crypto(const Crypto&) = delete;
  Crypto& operator=(const Crypto&) = delete;

  bool hasKey() const { return has_key_; }

  // Empty text gives empty text; otherwise the stored form. Throws CryptoError.
  std::string Encrypt(std::string_view plaintext) const;
  // Never fails: returns its input unchanged whenever it does not open.
  std::string Decrypt(std::string_view ciphertext_base64) const;

  // Roster phone numbers and consent codes: trimmed; a blank value is stored empty, unencrypted.
  std::string encryptLocalPhone(std::string_view phone) const;
  std::string decryptLocalPhone(std::string_view phone) const;

 private:
  struct CipherDeleter {
    void operator()(evp_cipher_st* cipher) const;
  };
  struct ContextDeleter {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  using ContextPtr = std::unique_ptr<evp_cipher_ctx_st, ContextDeleter>;

  // Contexts with the key schedule already set up, one pool per direction: a field then costs
  // only a fresh nonce and the cipher itself. A context in use belongs to one thread alone.
  class ContextPool {
   public:
    ContextPtr take();
    void give(ContextPtr ctx);

   private:
    std::mutex mu_;
    std::vector<ContextPtr> idle_;
  };
  class Lease;

  // The AES-256-GCM implementation, fetched once (fetching once keeps a field's cost down to the
  // cipher itself); null when the library has none.
  const evp_cipher_st* cipher() const;
  ContextPtr prepareContext(bool encrypt) const;

  bool has_key_ = false;
  unsigned char key_[kKeySize] = {};
  mutable std::once_flag fetched_;
  mutable std::unique_ptr<evp_cipher_st, CipherDeleter> cipher_;
  mutable ContextPool encrypt_pool_;
  mutable ContextPool decrypt_pool_;
};

}  // namespace kestrowan::core
