#pragma once
// Every sign-in that lets an account in first claims the local records for it: the same teacher
// keeps (or gets back) every record, another account never sees them.
#include <string>
#include <vector>

#include "core/local_data_owner.h"
#include "session/login_result.h"
#include "session/offline_queue.h"

namespace kestrowan::session {

// A school account is known by its id at its school and by the identifier signed in with (a
// phone number by its digits, an e-mail address in lower case). Hashed: the store keeps no
// identifier in clear.
std::vector<std::string> schoolAccountAliases(const LoginResult& result, const std::string& identifier);
// A personal account is known by its login id (the account's e-mail address), normalised.
std::vector<std::string> personalAccountAliases(const std::string& login_id);

class AccountClaim {
 public:
  AccountClaim(core::LocalDataOwner& owner, OfflineQueue& queue) : owner_(owner), queue_(queue) {}

  // Before the sign-in is installed or cached.
  void claimSchoolAccount(const LoginResult& result, const std::string& identifier);
  // A school sign-in made in personal mode (the move to a school server): when the store is the
  // personal account `personal_login_id`'s, its records go along to the school account rather
  // than being removed.
  void claimSchoolAccountFromPersonal(const LoginResult& result, const std::string& identifier,
                                      const std::string& personal_login_id);
  // For the personal sign-in and sign-up, once the account server or the local profile has
  // confirmed the account: in place of emptying the store, which would lose the same teacher's
  // records kept since the last roster copy.
  // `stored_login_id` is the login id of the profile already kept on this PC: a store from before
  // owners were recorded belongs to that account, so another account does not take it over.
  void claimPersonalAccount(const std::string& login_id, const std::string& stored_login_id = "");

 private:
  void claim(const std::vector<std::string>& aliases, bool school_sign_in = false);

  core::LocalDataOwner& owner_;
  OfflineQueue& queue_;
};

}  // namespace kestrowan::session
