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

// More idle contexts than this are freed: only as many threads as ever run at once need one.
constexpr size_t kMaxIdleContexts = 16;

}  // namespace

void Crypto::CipherDeleter::operator()(evp_cipher_st* cipher) const { EVP_CIPHER_free(cipher); }
void Crypto::ContextDeleter::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

Crypto::ContextPtr Crypto::ContextPool::take() {
  std::lock_guard lock(mu_);
  if (idle_.empty()) return nullptr;
  ContextPtr ctx = std::move(idle_.back());
  idle_.pop_back();
  return ctx;
}

void Crypto::ContextPool::give(ContextPtr ctx) {
  std::lock_guard lock(mu_);
  if (idle_.size() < kMaxIdleContexts) idle_.push_back(std::move(ctx));
}

// One prepared context for one call; back to the pool only when the call went through, since a
// failed call may leave the context in a state the next one must not inherit.
class Crypto::Lease {
 public:
  Lease(const Crypto& crypto, bool encrypt)
      : pool_(encrypt ? crypto.encrypt_pool_ : crypto.decrypt_pool_), ctx_(pool_.take()) {
    if (!ctx_) ctx_ = crypto.prepareContext(encrypt);
  }
  ~Lease() {
    if (ctx_ && done_) pool_.give(std::move(ctx_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  EVP_CIPHER_CTX* get() const { return ctx_.get(); }
  void done() { done_ = true; }

 private:
  ContextPool& pool_;
  ContextPtr ctx_;
  bool done_ = false;
};

const evp_cipher_st* Crypto::cipher() const {
  // Fetched at the first field, not with the key: the library's set-up takes a few milliseconds,
  // which start-up would otherwise spend before the store opens.
  std::call_once(fetched_, [this] { cipher_.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)); });
  return cipher_.get();
}

Crypto::ContextPtr Crypto::prepareContext(bool encrypt) const {
  const EVP_CIPHER* const aes = cipher();
  if (aes == nullptr) return nullptr;
  ContextPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), aes, nullptr, key_, nullptr, encrypt ? 1 : 0) != 1) {
    return nullptr;
  }
  return ctx;
}

Crypto::Crypto() = default;

Crypto::Crypto(std::string_view key) {
  if (key.size() != kKeySize) return;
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

  Lease lease(*this, true);
  EVP_CIPHER_CTX* ctx = lease.get();
  int len = 0;
  // Only the nonce is set per call; the key schedule came with the context.
  if (ctx == nullptr || EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, out) != 1 ||
      EVP_EncryptUpdate(ctx, out + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, out + kNonceSize + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plaintext.size()) != 1) {
    throw CryptoError(kCipherFailed);
  }
  lease.done();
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

  Lease lease(*this, false);
  EVP_CIPHER_CTX* ctx = lease.get();
  int len = 0;
  if (ctx == nullptr || EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, in) != 1 ||
      EVP_DecryptUpdate(ctx, out, &len, in + kNonceSize, static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) {
    return std::string(ciphertext_base64);
  }
  // A tag that does not match is an expected outcome, not a fault of the context.
  const bool opened = EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
  lease.done();
  if (!opened) return std::string(ciphertext_base64);
  return plain;
}

std::string Crypto::encryptLocalPhone(std::string_view phone) const {
  const std::string trimmed = base::trimSpace(phone);
  if (trimmed.empty()) return {};
  return Encrypt(trimmed);
}

namespace {

// Plain ASCII at both ends cannot be white space of any kind, so most values need no trimming.
bool mayNeedTrim(std::string_view text) {
  const auto edge = [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == ' ' || (c >= '\t' && c <= '\r'); };
  return !text.empty() && (edge(text.front()) || edge(text.back()));
}

}  // namespace

std::string Crypto::decryptLocalPhone(std::string_view phone) const {
  std::string plain = Decrypt(phone);
  return mayNeedTrim(plain) ? base::trimSpace(plain) : plain;
}

}  // namespace kestrowan::core
