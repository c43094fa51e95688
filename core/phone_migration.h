#pragma once
// Encrypts parent phone numbers still stored in clear, once per start after the store is
// published; changes nothing once every number is encrypted.
#include <string>
#include <vector>

#include "core/crypto.h"
#include "core/secure_store.h"
#include "core/store.h"

namespace kestrowan::core {

struct PhoneChange {
  std::string id;
  std::string old_phone;
  std::string old_phone2;
  std::string new_phone;
  std::string new_phone2;
};

// Reads the roster and returns the rows whose numbers need encrypting, with their new values.
// Throws StoreError when the roster cannot be read.
std::vector<PhoneChange> readPhoneChanges(Store& store, const Crypto& crypto);
// Writes each change only where the row still holds the values read; errors are ignored.
void writePhoneChanges(Store& store, const std::vector<PhoneChange>& changes);

void migrateSecureDB(const SecureStore& secure);

}  // namespace kestrowan::core
