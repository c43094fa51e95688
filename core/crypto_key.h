#pragma once
// The per-user local key in the file secure.key: 32 raw bytes, readable and writable by the
// user alone. Loaded or created once at start-up, before the store is opened.
#include <filesystem>
#include <optional>
#include <string>

#include "core/secure_store.h"

namespace kestrowan::core {

// Loads the key file (creating it with 32 random bytes when missing) and publishes the key in
// `secure`. A file of another length is left as it is and gives no usable key, without error.
// Returns the error text of a failure; no key is published then.
std::optional<std::string> InitCryptoKey(SecureStore& secure);

// The same for one file: its bytes, whatever their length. Throws std::runtime_error.
std::string loadOrCreateKeyFile(const std::filesystem::path& path);

}  // namespace kestrowan::core
