#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/base64.h"
#include "base/utf8_text.h"
#include "base/uuid.h"

namespace kestrowan::core {
namespace {

constexpr char kNoKey[] = "local encryption key not available";
constexpr char kCipherFailed[] = "encryption failed";
constexpr char kRandomFailed[] = "random source failed";

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

}  // namespace

void Crypto::CipherDeleter::operator()(evp_cipher_st* cipher) const { EVP_CIPHER_free(cipher); }

Crypto::Crypto() = default;

Crypto::Crypto(std::string_view key) {
  if (key.size() != kKeySize) return;
  // Fetching once keeps the per-field cost down to the cipher itself.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (cipher == nullptr) return;
  cipher_.reset(cipher);
  std::copy(key.begin(), key.end(), key_);
  has_key_ = true;
}

Crypto::~Crypto() { OPENSSL_cleanse(key_, sizeof key_); }

std::string Crypto::Encrypt(std::string_view plaintext) const {
  if (plaintext.empty()) return {};
  if (!has_key_) throw CryptoError(kNoKey);

  std::string sealed;
  try {
    sealed = base::randomBytes(kNonceSize);
  } catch (const std::exception&) {
    throw CryptoError(kRandomFailed);
  }
  sealed.resize(kNonceSize + plaintext.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());

  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher_.get(), nullptr, key_, out) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &len,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          out + kNonceSize + plaintext.size()) != 1) {
    throw CryptoError(kCipherFailed);
  }
  return base::base64Encode(sealed);
}

std::string Crypto::Decrypt(std::string_view ciphertext_base64) const {
  if (ciphertext_base64.empty() || !has_key_) return std::string(ciphertext_base64);
  const auto decoded = base::base64Decode(ciphertext_base64);
  if (!decoded || decoded->size() < kNonceSize + kTagSize) return std::string(ciphertext_base64);

  const auto* in = reinterpret_cast<const unsigned char*>(decoded->data());
  const size_t body = decoded->size() - kNonceSize - kTagSize;
  std::string plain(body, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // The tag is handed over through a copy because the control call takes a mutable buffer.
  unsigned char tag[kTagSize];
  std::copy(in + kNonceSize + body, in + decoded->size(), tag);

  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher_.get(), nullptr, key_, in) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &len, in + kNonceSize, static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1) {
    return std::string(ciphertext_base64);
  }
  return plain;
}

std::string Crypto::encryptLocalPhone(std::string_view phone) const {
  const std::string trimmed = base::trimSpace(phone);
  if (trimmed.empty()) return {};
  return Encrypt(trimmed);
}

std::string Crypto::decryptLocalPhone(std::string_view phone) const {
  return base::trimSpace(Decrypt(phone));
}

}  // namespace kestrowan::core
