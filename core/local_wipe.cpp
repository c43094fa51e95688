#include "core/local_wipe.h"

#include <string>

#include "core/owner_mark.h"
#include "core/schema.h"

namespace kestrowan::core {

void LocalWipe::ClearAllLocalData() {
  const auto store = secure_.store();
  if (!store) return;

  // No backup copy is taken from a half-emptied store.
  std::lock_guard copy_lock(backup_.copyMutex());
  for (const auto table : kSchemaTables) {
    try {
      // The table name is one of our own constants, never outside input.
      store->with([&](Connection& c) { c.exec("DELETE FROM " + std::string(table)); });
    } catch (const StoreError&) {
    }
  }
  wiped_ = true;
  for (const char* key : {kPersonalProfileKey, kPersonalSessionKey, kPersonalRosterCopyKey}) {
    try {
      store->with([&](Connection& c) { c.exec("DELETE FROM app_settings WHERE key = ?", key); });
    } catch (const StoreError&) {
    }
  }
}

}  // namespace kestrowan::core
