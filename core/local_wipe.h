#pragma once
// Emptying the local tables at sign-out, at a personal sign-in or sign-up and at the reset of
// the personal profile.
#include "core/backup_copy.h"
#include "core/secure_store.h"

namespace kestrowan::core {

class LocalWipe {
 public:
  LocalWipe(SecureStore& secure, BackupCopy& backup) : secure_(secure), backup_(backup) {}

  // Bound. Empties the 24 schema tables and the personal profile and session settings; every
  // other setting stays. Never fails. The backup copy stays on disk but is held back from the
  // next start's restore, so one account's records never reach the account signed in next.
  void ClearAllLocalData();

 private:
  SecureStore& secure_;
  BackupCopy& backup_;
};

}  // namespace kestrowan::core
