#pragma once
// The offline sign-in cache in `local_users`: one row per identifier, keyed by the identifier's
// SHA-256, holding a bcrypt hash of the password and the encrypted sign-in result. Nothing in
// clear but the school code.
#include <string>

#include "core/secure_store.h"
#include "session/login_result.h"
#include "session/password_hash.h"

namespace kestrowan::session {

inline constexpr char kOfflineMismatch[] =
    "오프라인 모드에서는 연결이 끊어지기 전 성공했던 계정으로만 로그인할 수 있습니다 (아이디/비밀번호 불일치)";

class OfflineLoginCache {
 public:
  // `bcrypt_cost` is the cost of new hashes (tests use a small one).
  explicit OfflineLoginCache(const core::SecureStore& secure, int bcrypt_cost = kBcryptCost)
      : secure_(secure), bcrypt_cost_(bcrypt_cost) {}

  // Stores or replaces the row of `phone` (the identifier as the caller passes it). Reports
  // nothing: without a store, a key, or with a password bcrypt cannot take, nothing is stored.
  void saveOfflineLogin(const std::string& phone, const std::string& password, const std::string& profile_json,
                        const std::string& school_code) const;

  // The offline check: the cached result with `is_offline` true and the row's school code, or a
  // failed result. Upgrades an older SHA-256 row to bcrypt on success. Installs nothing.
  LoginResult verifyOfflineLogin(const std::string& phone, const std::string& password) const;

  // Whether any sign-in is cached (also true when the table cannot be read).
  bool holdsAnySignIn() const;
  // The school name of one cached sign-in (the first row the store returns); "" when none.
  std::string anySchoolName() const;

 private:
  const core::SecureStore& secure_;
  int bcrypt_cost_;
};

}  // namespace kestrowan::session
