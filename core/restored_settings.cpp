/*
 * Carries a store's own settings across its replacement by a copy. One snapshot, taken while the
 * old store file is still in place, first decides whether the copy is acceptable and is then
 * written into it. An empty owner list in the snapshot lets any copy through and leaves the copy's
 * mark standing.
 */
#include "core/restored_settings.h"

#include "core/db_copy.h"
#include "core/owner_mark.h"
#include "core/schema.h"
#include "core/store.h"

namespace kestrowan::core {

PresentSettings readPresentSettings(const std::filesystem::path& store_file) {
  PresentSettings present;
  if (!fileExistsHelper(store_file)) return present;
  const ReadOnlyDb db(store_file);
  if (!db) return present;
  try {
    Statement stmt = db.connection().prepare("SELECT key, value FROM app_settings");
    while (stmt.step()) {
      present.rows.emplace_back(stmt.text(0), stmt.text(1));
      if (present.rows.back().first == kLocalDataOwnerKey) present.owner = parseOwnerAliases(present.rows.back().second);
    }
  } catch (const StoreError&) {
    // no settings table: nothing of its own to keep
  }
  return present;
}

bool copyMayServe(const PresentSettings& present, const std::filesystem::path& copy_file) {
  if (present.owner.empty()) return true;
  const ReadOnlyDb copy(copy_file);
  if (!copy) return false;
  Connection connection = copy.connection();
  return shareAnAlias(present.owner, readOwnerMark(connection));
}

void settleRestoredSettings(const std::filesystem::path& copy_file, const PresentSettings& present) {
  {
    // The inner scope releases this handle before the side files are removed.
    const auto copy = Store::open(copy_file);
    copy->with([&](Connection& c) {
      c.exec(kAppSettingsTableSql);
      Transaction tx(c);
      // Deleting before the rows go back leaves a sign-in key absent when the store had none,
      // instead of keeping the copy's value.
      for (const auto key : kSignInSettingKeys) c.exec("DELETE FROM app_settings WHERE key = ?", key);
      // The loop below puts the store's own mark back, since a non-empty owner was parsed from one
      // of present.rows.
      if (!present.owner.empty()) c.exec("DELETE FROM app_settings WHERE key = ?", kLocalDataOwnerKey);
      for (const auto& [key, value] : present.rows) {
        if (key == kLocalDataOwnerKey && present.owner.empty()) continue;  // an unreadable mark names no one
        c.exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)", key, value);
      }
      tx.commit();
    });
  }
  removeSideFiles(copy_file);
}

}  // namespace kestrowan::core
