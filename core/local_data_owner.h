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
#include "core/local_wipe.h"
#include "core/secure_store.h"

namespace kestrowan::core {

// The settings key of the owner's aliases: a JSON array of opaque texts (hashes, never clear
// identifiers). It lives in the store, so the backup copy carries it too.
inline constexpr char kLocalDataOwnerKey[] = "local_data_owner";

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
  void claimForAccount(const std::vector<std::string>& aliases);

  // The aliases stored in the store; empty without a store or an owner.
  std::vector<std::string> ownerAliases() const;

 private:
  SecureStore& secure_;
  const AppSettings& settings_;
  BackupCopy& backup_;
  LocalWipe& wipe_;
  std::mutex claim_mu_;  // two sign-ins at once settle one after the other
};

}  // namespace kestrowan::core
