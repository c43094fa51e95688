#include "records/consent_code.h"

#include "base/uuid.h"

namespace kestrowan::records {

std::string generateRandomLocalConsentCode() {
  // Bytes of 250 and above are dropped so that every digit is equally likely.
  constexpr unsigned kUnbiasedBound = 250;
  std::string code;
  code.reserve(kConsentCodeLength);
  while (code.size() < kConsentCodeLength) {
    for (const char byte : base::randomBytes(kConsentCodeLength * 2)) {
      const auto value = static_cast<unsigned char>(byte);
      if (value >= kUnbiasedBound) continue;
      code.push_back(static_cast<char>('0' + value % 10));
      if (code.size() == kConsentCodeLength) break;
    }
  }
  return code;
}

}  // namespace kestrowan::records
