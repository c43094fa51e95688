#pragma once
// What the store benchmarks' floors share: fields opened by the least code (one AES-256-GCM
// context whose key is set up once), and a figure and its floor timed in turn.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/base64.h"
#include "core/crypto.h"

namespace kestrowan::core::bench {

class FloorCipher {
 public:
  explicit FloorCipher(const std::string& key) : ctx_(EVP_CIPHER_CTX_new()) {
    EVP_DecryptInit_ex(ctx_, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  }
  ~FloorCipher() { EVP_CIPHER_CTX_free(ctx_); }
  FloorCipher(const FloorCipher&) = delete;
  FloorCipher& operator=(const FloorCipher&) = delete;

  // The stored field's text, or the field itself when it does not open.
  std::string decrypt(const std::string& stored) {
    const auto bytes = base::base64Decode(stored);
    if (!bytes || bytes->size() < kNonceSize + kTagSize) return stored;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes->data());
    const size_t body = bytes->size() - kNonceSize - kTagSize;
    std::string plain(body, '\0');
    unsigned char tag[kTagSize];
    std::copy(in + kNonceSize + body, in + bytes->size(), tag);
    int len = 0;
    EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, in);
    EVP_DecryptUpdate(ctx_, reinterpret_cast<unsigned char*>(plain.data()), &len, in + kNonceSize,
                      static_cast<int>(body));
    EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, kTagSize, tag);
    if (EVP_DecryptFinal_ex(ctx_, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1) return stored;
    return plain;
  }

 private:
  EVP_CIPHER_CTX* ctx_;
};

struct InTurnMedians {
  double figure_ms;
  double floor_ms;
};

// Runs `figure` and `floor` in turn, so that both meet the same load of the machine, and gives
// the median of each.
template <class Figure, class Floor>
InTurnMedians medianInTurn(int rounds, Figure&& figure, Floor&& floor) {
  std::vector<double> figure_ms, floor_ms;
  const auto elapsed_ms = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (int i = 0; i < rounds; ++i) {
    figure_ms.push_back(elapsed_ms(figure));
    floor_ms.push_back(elapsed_ms(floor));
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {median(figure_ms), median(floor_ms)};
}

}  // namespace kestrowan::core::bench
