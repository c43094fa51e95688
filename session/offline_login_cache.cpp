/*
 * Keeps a copy of successful sign-ins in the local store and checks passwords against it when the
 * server cannot be reached. Saving hashes the identifier into a key, hashes the password and
 * encrypts the profile. Checking finds the row by that key, verifies the password, and only then
 * decrypts the profile into a sign-in result. Failures while saving or upgrading are swallowed,
 * because the cache must not spoil a sign-in that has already succeeded.
 */
#include "session/offline_login_cache.h"

#include <optional>
#include <vector>

#include "core/schema.h"
#include "core/store_messages.h"
#include "session/text_case.h"

namespace kestrowan::session {
namespace {

// `key` is the key the row was found under, which may be that of the normalised identifier; a
// later update must use it. `profile_json` is still encrypted here.
struct CachedRow {
  std::string key;
  std::string password_hash;
  std::string profile_json;
  std::string school_code;
};

// If the first query fails, a second one leaves out the school code column. No row, or a failure
// of both queries, gives nullopt.
std::optional<CachedRow> readRow(core::Store& store, const std::string& key) {
  return store.with([&](core::Connection& c) -> std::optional<CachedRow> {
    try {
      auto stmt = c.prepare("SELECT password, profile_json, school_code FROM local_users WHERE phone = ?");
      stmt.bind(1, key);
      if (!stmt.step()) return std::nullopt;
      return CachedRow{key, stmt.text(0), stmt.text(1), stmt.text(2)};
    } catch (const core::StoreError&) {
      // A store made before the school code existed.
    }
    try {
      auto stmt = c.prepare("SELECT password, profile_json FROM local_users WHERE phone = ?");
      stmt.bind(1, key);
      if (!stmt.step()) return std::nullopt;
      // The empty code tells `verifyOfflineLogin` to keep the one inside the profile.
      return CachedRow{key, stmt.text(0), stmt.text(1), ""};
    } catch (const core::StoreError&) {
      return std::nullopt;
    }
  });
}

// The row of the identifier as typed; failing that, the row of the form the server receives
// (trimmed, lower case for a login id), which the offline sign-up writes.
std::optional<CachedRow> findRow(core::Store& store, const std::string& phone) {
  const std::string typed_key = hashDeterministic(phone);
  // The row under the typed form wins if both exist.
  if (auto row = readRow(store, typed_key)) return row;
  const std::string normalized_key = hashDeterministic(normalizedIdentifier(phone));
  if (normalized_key == typed_key) return std::nullopt;
  return readRow(store, normalized_key);
}

}  // namespace

void OfflineLoginCache::saveOfflineLogin(const std::string& phone, const std::string& password,
                                         const std::string& profile_json, const std::string& school_code) const {
  const auto handle = secure_.get();
  if (!handle) return;
  try {
    // Hashing and encrypting come before the store is touched, so if either throws, an existing
    // row keeps its old values together.
    const std::string key = hashDeterministic(phone);
    const std::string password_hash = hashOfflinePassword(password, bcrypt_cost_);
    const std::string encrypted = handle.crypto->Encrypt(profile_json);
    handle.store->with([&](core::Connection& c) {
      // An older table lacks the school code column, and the INSERT below would fail without it.
      core::addLocalUsersSchoolCode(c);
      c.exec(
          "INSERT INTO local_users (phone, password, profile_json, school_code, updated_at) "
          "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP) "
          "ON CONFLICT(phone) DO UPDATE SET password = excluded.password, profile_json = excluded.profile_json, "
          "school_code = excluded.school_code, updated_at = CURRENT_TIMESTAMP",
          key, password_hash, encrypted, school_code);
    });
  } catch (const std::exception&) {
    // The sign-in itself has succeeded; only its offline copy is missing.
  }
}

LoginResult OfflineLoginCache::verifyOfflineLogin(const std::string& phone, const std::string& password) const {
  const auto handle = secure_.get();
  if (!handle) return failedLogin(core::kOfflineNoLocalDbKo);

  std::optional<CachedRow> row;
  try {
    row = findRow(*handle.store, phone);
  } catch (const std::exception&) {
    // A failed lookup is treated as an unknown identifier and ends in the same mismatch result.
    row.reset();
  }
  if (!row || !verifyOfflinePassword(row->password_hash, password)) return failedLogin(kOfflineMismatch);

  // Bcrypt hashes begin with "$2", as in "$2b$"; any other form is replaced. This has to follow
  // the verification, since the new hash is made from the password just typed.
  if (row->password_hash.rfind("$2", 0) != 0) {
    try {
      const std::string upgraded = hashOfflinePassword(password, bcrypt_cost_);
      handle.store->with([&](core::Connection& c) {
        c.exec("UPDATE local_users SET password = ?, updated_at = CURRENT_TIMESTAMP WHERE phone = ?", upgraded,
               row->key);
      });
    } catch (const std::exception&) {
      // The older hash stays; the sign-in goes on.
    }
  }

  // If the profile does not parse, this default result is what the caller gets, with only the
  // offline flag and school code filled in.
  LoginResult result;
  if (const auto parsed = base::parseJson(handle.crypto->Decrypt(row->profile_json))) {
    result = loginResultFromJson(*parsed);
  }
  result.is_offline = true;
  // The row's code takes precedence, because the server's reply may have had none: the code in
  // force at that sign-in was saved beside the profile.
  if (!row->school_code.empty()) result.school_code = row->school_code;
  return result;
}

bool OfflineLoginCache::holdsAnySignIn() const {
  const auto store = secure_.store();
  if (!store) return false;
  try {
    return store->with([](core::Connection& c) {
      auto stmt = c.prepare("SELECT 1 FROM local_users LIMIT 1");
      return stmt.step();
    });
  } catch (const std::exception&) {
    // Rows may exist even though they cannot be read, so the answer leans towards yes.
    return true;
  }
}

std::string OfflineLoginCache::anySchoolName() const {
  const auto handle = secure_.get();
  if (!handle) return "";
  try {
    const std::string stored = handle.store->with([](core::Connection& c) {
      // The condition also leaves out NULL profiles, since a comparison with NULL is not true in
      // SQL.
      auto stmt = c.prepare("SELECT profile_json FROM local_users WHERE profile_json != '' LIMIT 1");
      return stmt.step() ? stmt.text(0) : std::string();
    });
    if (stored.empty()) return "";
    const auto parsed = base::parseJson(handle.crypto->Decrypt(stored));
    return parsed ? loginResultFromJson(*parsed).school_name : std::string();
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace kestrowan::session
