#pragma once
// The key-value table of text settings in the secure store; other subsystems keep their own keys
// in it through the same two calls.
#include <optional>
#include <string>

#include "core/secure_store.h"

namespace kestrowan::core {

class AppSettings {
 public:
  explicit AppSettings(const SecureStore& secure) : secure_(secure) {}

  // The stored value; "" when the store is not open, the key is absent or the read fails.
  std::string getAppSetting(const std::string& key) const;
  // Inserts or replaces the value and stamps updated_at; the error text on failure.
  std::optional<std::string> setAppSetting(const std::string& key, const std::string& value) const;
  // Removes the key; the error text on failure ("secure DB not initialized" without the store).
  std::optional<std::string> deleteAppSetting(const std::string& key) const;
  bool storeOpen() const { return static_cast<bool>(secure_.get()); }

 private:
  const SecureStore& secure_;
};

}  // namespace kestrowan::core
