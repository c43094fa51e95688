/*
 * Encrypts a body before it is queued; a CryptoError leaves as OpError, other exceptions pass
 * through unchanged.
 */
#include "session/queued_payload.h"

#include "core/op_error.h"

namespace kestrowan::session {

std::string encryptQueuedPayload(const core::Crypto& crypto, std::string_view payload) {
  try {
    return crypto.Encrypt(payload);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
}

}  // namespace kestrowan::session
