#pragma once
// Emptying the local tables at sign-out, at a personal sign-in or sign-up and at the reset of
// the personal profile.
#include <atomic>

#include "core/backup_copy.h"
#include "core/secure_store.h"

namespace kestrowan::core {

class LocalWipe {
 public:
  LocalWipe(SecureStore& secure, BackupCopy& backup) : secure_(secure), backup_(backup) {}

  // Bound. Empties the 24 schema tables and the personal profile, session and roster copy
  // settings; every other setting stays. Never fails. The backup copy stays, so the next start brings the records
  // back; the next sign-in decides whether they are its own (LocalDataOwner).
  void ClearAllLocalData();

  // True once after each wipe of this run: the sign-out that the next sign-in may follow.
  bool takeWipedMark() { return wiped_.exchange(false); }

 private:
  SecureStore& secure_;
  BackupCopy& backup_;
  std::atomic<bool> wiped_{false};
};

}  // namespace kestrowan::core
