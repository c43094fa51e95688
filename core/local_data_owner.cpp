#include "core/local_data_owner.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "base/json.h"
#include "base/log.h"
#include "core/db_copy.h"
#include "core/draft_page_files.h"
#include "core/owner_mark.h"
#include "core/schema.h"

namespace kestrowan::core {
namespace {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtPtr prepareRaw(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  return StmtPtr(stmt);
}

std::vector<std::string> columnsOf(sqlite3* db, std::string_view table) {
  // The table name is one of our own constants, never outside input.
  StmtPtr stmt = prepareRaw(db, "PRAGMA table_info(" + std::string(table) + ")");
  std::vector<std::string> columns;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    if (const auto* name = sqlite3_column_text(stmt.get(), 1)) columns.emplace_back(reinterpret_cast<const char*>(name));
  }
  return columns;
}

int64_t countStudents(sqlite3* db) {
  StmtPtr stmt = prepareRaw(db, "SELECT COUNT(*) FROM local_students");
  return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

// Copies every row of the schema tables from the backup copy into the store, in one
// transaction; rows the store has already stay. Only the store's own column names reach the SQL
// text, never names read from the copy.
void copyRecords(Connection& c, sqlite3* backup) {
  sqlite3* store = c.raw();
  Transaction tx(c);
  for (const auto table : kSchemaTables) {
    const std::vector<std::string> theirs = columnsOf(backup, table);
    std::string names;
    std::string marks;
    int count = 0;
    for (const auto& column : columnsOf(store, table)) {
      if (std::find(theirs.begin(), theirs.end(), column) == theirs.end()) continue;
      names += (count == 0 ? "\"" : ", \"") + column + "\"";
      marks += count == 0 ? "?" : ", ?";
      ++count;
    }
    if (count == 0) continue;
    StmtPtr select = prepareRaw(backup, "SELECT " + names + " FROM " + std::string(table));
    StmtPtr insert = prepareRaw(store, "INSERT OR IGNORE INTO " + std::string(table) + " (" + names + ") VALUES (" + marks + ")");
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      for (int i = 0; i < count; ++i) sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
      if (sqlite3_step(insert.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(store));
      sqlite3_reset(insert.get());
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(backup));
  }
  tx.commit();
}

}  // namespace

std::vector<std::string> LocalDataOwner::ownerAliases() const {
  return parseOwnerAliases(settings_.getAppSetting(kLocalDataOwnerKey));
}

void LocalDataOwner::removeEarlierAccount(Store& store, bool school_sign_in) {
  std::vector<std::filesystem::path> draft_pages;
  try {
    draft_pages = store.with([](Connection& c) { return listDraftPageFiles(c); });
  } catch (const std::exception& e) {
    base::logf("[DB] listing the page files of the drafts failed: {}", e.what());
  }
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
  removeDraftPageFiles(draft_pages);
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
    const bool store_empty = store->with([](Connection& c) { return countStudents(c.raw()) == 0; });
    if (after_sign_out && store_empty && backup_file && fileExistsHelper(*backup_file)) {
      const ReadOnlyDb backup(*backup_file);
      if (backup && countStudents(backup.get()) > 0) {
        const std::vector<std::string> backup_owner = readOwnerMark(backup.get());
        if (shareAnAlias(backup_owner, aliases)) {
          store->with([&](Connection& c) { copyRecords(c, backup.get()); });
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
