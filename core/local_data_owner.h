#pragma once
// Whose records the secure store holds. The wipe at sign-out leaves the backup copy, and the next
// start brings it back, so that the same teacher finds every record again; the next sign-in then
// decides: the same account keeps them (and gets them back from the copy when they are missing),
// any other account has them removed before it is let in, and they are never restored for it.
#include <mutex>
#include <string>
#include <vector>

#include "core/app_settings.h"
#include "core/backup_copy.h"
#include "core/earlier_account_purge.h"
#include "core/local_wipe.h"
#include "core/owner_mark.h"
#include "core/secure_store.h"

namespace kestrowan::core {

class LocalDataOwner {
 public:
  LocalDataOwner(SecureStore& secure, const AppSettings& settings, BackupCopy& backup, LocalWipe& wipe)
      : secure_(secure), settings_(settings), backup_(backup), wipe_(wipe) {}

  // Called by every sign-in that lets an account in, before its token is installed or its
  // sign-in cached. `aliases` name the account in every form a sign-in may know it by (one
  // shared alias makes two sign-ins the same account). A store of another account is wiped.
  // After a sign-out of this run, a store without students gets this account's records back
  // from the backup copy when the copy is this account's (after a restart the restore at start
  // has done that). A store that names no owner (older versions) is taken over as it is.
  // `school_sign_in`: the school sign-in screen stores the remembered school password just before
  // it signs in, so that one is already the new account's and stays.
  void claimForAccount(const std::vector<std::string>& aliases, bool school_sign_in = false);

  // The aliases stored in the store; empty without a store or an owner.
  std::vector<std::string> ownerAliases() const;

  // What later subsystems keep of an account outside the store; wired once at start, before any
  // sign-in. Each runs when another account claims the store.
  void addEarlierAccountPurge(EarlierAccountPurge& purge) { purges_.push_back(&purge); }

 private:
  // Everything of the account that owned the store: its tables, remembered passwords, converted
  // pages and what the purges hold (the drafts' page files among them).
  void removeEarlierAccount(Store& store, bool school_sign_in);

  SecureStore& secure_;
  const AppSettings& settings_;
  BackupCopy& backup_;
  LocalWipe& wipe_;
  std::mutex claim_mu_;  // two sign-ins at once settle one after the other
  std::vector<EarlierAccountPurge*> purges_;
};

}  // namespace kestrowan::core
