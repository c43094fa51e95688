#include "core/local_data_owner.h"

#include <algorithm>

#include "base/json.h"
#include "base/log.h"
#include "core/db_copy.h"
#include "core/owner_mark.h"
#include "core/schema.h"

namespace kestrowan::core {
namespace {

std::vector<std::string> columnsOf(Connection& db, std::string_view table) {
  // The table name is one of our own constants, never outside input.
  Statement stmt = db.prepare("PRAGMA table_info(" + std::string(table) + ")");
  std::vector<std::string> columns;
  while (stmt.step()) {
    if (auto name = stmt.optText(1)) columns.push_back(std::move(*name));
  }
  return columns;
}

// No count (0) when the table cannot be read to the end.
int64_t countStudents(Connection& db) {
  Statement stmt = db.prepare("SELECT COUNT(*) FROM local_students");
  try {
    return stmt.step() ? stmt.integer(0) : 0;
  } catch (const StoreError&) {
    return 0;
  }
}

// Copies every row of the schema tables from the backup copy into the store, in one
// transaction; rows the store has already stay. Only the store's own column names reach the SQL
// text, never names read from the copy.
void copyRecords(Connection& c, Connection& backup) {
  Transaction tx(c);
  for (const auto table : kSchemaTables) {
    const std::vector<std::string> theirs = columnsOf(backup, table);
    std::string names;
    std::string marks;
    int count = 0;
    for (const auto& column : columnsOf(c, table)) {
      if (std::find(theirs.begin(), theirs.end(), column) == theirs.end()) continue;
      names += (count == 0 ? "\"" : ", \"") + column + "\"";
      marks += count == 0 ? "?" : ", ?";
      ++count;
    }
    if (count == 0) continue;
    Statement select = backup.prepare("SELECT " + names + " FROM " + std::string(table));
    Statement insert = c.prepare("INSERT OR IGNORE INTO " + std::string(table) + " (" + names + ") VALUES (" + marks + ")");
    while (select.step()) {
      for (int i = 0; i < count; ++i) insert.bindColumnOf(i + 1, select, i);
      insert.run();
      insert.reset();
    }
  }
  tx.commit();
}

}  // namespace

std::vector<std::string> LocalDataOwner::ownerAliases() const {
  return parseOwnerAliases(settings_.getAppSetting(kLocalDataOwnerKey));
}

void LocalDataOwner::removeEarlierAccount(Store& store, bool school_sign_in) {
  for (EarlierAccountPurge* purge : purges_) purge->beforeStoreWipe(store);
  wipe_.ClearAllLocalData();
  // What the wipe leaves for the same teacher's next sign-in: the remembered passwords and the
  // converted pages, never to be seen by another account.
  for (const auto key : kRememberedPasswordKeys) {
    if (school_sign_in && key == kRememberedPasswordSchoolKey) continue;
    try {
      store.with([&](Connection& c) { c.exec("DELETE FROM app_settings WHERE key = ?", key); });
    } catch (const StoreError& e) {
      base::logf("[DB] removing a remembered password failed: {}", e.what());
    }
  }
  try {
    store.with([](Connection& c) {
      c.exec(kTempConvertedPagesTableSql);
      c.exec("DELETE FROM temp_converted_pages");
    });
  } catch (const StoreError& e) {
    base::logf("[DB] emptying the converted pages failed: {}", e.what());
  }
  for (EarlierAccountPurge* purge : purges_) purge->purgeEarlierAccount();
}

void LocalDataOwner::claimForAccount(const std::vector<std::string>& aliases, bool school_sign_in) {
  const auto store = secure_.store();
  if (!store || aliases.empty()) return;
  std::lock_guard claim_lock(claim_mu_);

  // Only a sign-in that follows a sign-out of this run takes records from the copy: a store
  // the teacher emptied on purpose (every class deleted) must not refill itself.
  const bool after_sign_out = wipe_.takeWipedMark();
  std::vector<std::string> owner = ownerAliases();
  if (!owner.empty() && !shareAnAlias(owner, aliases)) {
    removeEarlierAccount(*store, school_sign_in);
    owner.clear();
  }

  // Signed out and in again without a restart: the records wait in the backup copy.
  try {
    std::lock_guard copy_lock(backup_.copyMutex());
    const auto& backup_file = backup_.paths().backup_file;
    const bool store_empty = store->with([](Connection& c) { return countStudents(c) == 0; });
    if (after_sign_out && store_empty && backup_file && fileExistsHelper(*backup_file)) {
      const ReadOnlyDb backup_db(*backup_file);
      Connection backup = backup_db.connection();
      if (backup_db && countStudents(backup) > 0) {
        const std::vector<std::string> backup_owner = readOwnerMark(backup);
        if (shareAnAlias(backup_owner, aliases)) {
          store->with([&](Connection& c) { copyRecords(c, backup); });
          for (const auto& alias : backup_owner) {
            if (std::find(owner.begin(), owner.end(), alias) == owner.end()) owner.push_back(alias);
          }
        }
      }
    }
  } catch (const std::exception& e) {
    base::logf("[DB] bringing back the records of the backup copy failed: {}", e.what());
  }

  for (const auto& alias : aliases) {
    if (std::find(owner.begin(), owner.end(), alias) == owner.end()) owner.push_back(alias);
  }
  if (const auto error = settings_.setAppSetting(kLocalDataOwnerKey, base::dumpJson(base::Json(owner)))) {
    base::logf("[DB] recording whose records the store holds failed: {}", *error);
  }
}

}  // namespace kestrowan::core
