#pragma once
// What the school-side session reads of the personal account: the token of the personal
// sign-in and the fields of the personal profile that the school code and the password
// re-check need.
#include <string>

#include "core/app_settings.h"
#include "core/secure_store.h"

namespace kestrowan::session {

struct PersonalSecret {
  std::string login_id;
  std::string email;
  std::string school_code;
  std::string password_hash;
};

class PersonalAccountView {
 public:
  virtual ~PersonalAccountView() = default;
  // The bearer token of the stored personal sign-in; "" when none.
  virtual std::string personalSessionToken() const = 0;
  // The stored profile with its password hash; empty fields when none or unreadable.
  virtual PersonalSecret personalProfileWithSecret() const = 0;
};

// Reads the two encrypted settings `personal_session` and `personal_profile` directly.
class StoredPersonalAccount : public PersonalAccountView {
 public:
  StoredPersonalAccount(const core::AppSettings& settings, const core::SecureStore& secure)
      : settings_(settings), secure_(secure) {}

  std::string personalSessionToken() const override;
  PersonalSecret personalProfileWithSecret() const override;

 private:
  const core::AppSettings& settings_;
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::session
