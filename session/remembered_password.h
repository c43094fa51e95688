#pragma once
// The remembered sign-in password of each mode, kept encrypted with the local key in the
// settings table, so that no password ever sits in the web view's local storage.
#include <string>

#include "core/app_settings.h"
#include "core/binder.h"
#include "core/owner_mark.h"
#include "core/secure_store.h"

namespace kestrowan::session {

using core::kRememberedPasswordPersonalKey;
using core::kRememberedPasswordSchoolKey;

class RememberedPassword {
 public:
  RememberedPassword(const core::AppSettings& settings, const core::SecureStore& secure)
      : settings_(settings), secure_(secure) {}

  // Stores the password encrypted under the mode's key; an empty password removes the key.
  // Throws core::OpError (nothing stored) without the store, without the local key, or for a
  // mode other than "school" or "personal".
  void SaveRememberedPassword(const std::string& mode, const std::string& password) const;
  // The decrypted password of the mode; "" when none is stored or anything fails.
  std::string GetRememberedPassword(const std::string& mode) const;

 private:
  const core::AppSettings& settings_;
  const core::SecureStore& secure_;
};

// Registers SaveRememberedPassword and GetRememberedPassword.
void bindRememberedPasswordOperations(core::Binder& binder, RememberedPassword& remembered);

}  // namespace kestrowan::session
