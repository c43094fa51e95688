#pragma once
// Queued sign-ups and requests are stored encrypted; without a usable key nothing is stored.
#include <string>
#include <string_view>

#include "core/crypto.h"

namespace kestrowan::session {

// The stored form of a queued body; core::OpError with the cipher's text when it cannot be made.
std::string encryptQueuedPayload(const core::Crypto& crypto, std::string_view payload);

}  // namespace kestrowan::session
