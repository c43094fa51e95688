#pragma once
// A record field encrypted for the store, its failure turned into the operation's returned error.
#include <string>

#include "core/crypto.h"
#include "core/op_error.h"

namespace kestrowan::records {

inline std::string encryptedField(const core::Crypto& crypto, const std::string& text) {
  try {
    return crypto.Encrypt(text);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
}

}  // namespace kestrowan::records
