#include "core/phone_migration.h"

#include "base/utf8_text.h"

namespace kestrowan::core {
namespace {

// Clear text is what does not decrypt. The blanks around a value are left out of the test: a
// clear number with blanks must still count as clear, and an encrypted one as encrypted.
bool needsEncryption(const Crypto& crypto, const std::string& value) {
  if (value.empty()) return false;
  const std::string trimmed = base::trimSpace(value);
  return crypto.Decrypt(trimmed) == trimmed;
}

}  // namespace

std::vector<PhoneChange> readPhoneChanges(Store& store, const Crypto& crypto) {
  std::vector<PhoneChange> changes;
  store.with([&](Connection& c) {
    Statement stmt = c.prepare("SELECT id, parent_phone, parent_phone2 FROM local_students");
    while (stmt.step()) {
      if (stmt.isNull(0) || stmt.isNull(1) || stmt.isNull(2)) continue;
      PhoneChange row{stmt.text(0), stmt.text(1), stmt.text(2), {}, {}};
      const bool first = needsEncryption(crypto, row.old_phone);
      const bool second = needsEncryption(crypto, row.old_phone2);
      if (!first && !second) continue;
      try {
        row.new_phone = first ? crypto.encryptLocalPhone(row.old_phone) : row.old_phone;
        row.new_phone2 = second ? crypto.encryptLocalPhone(row.old_phone2) : row.old_phone2;
      } catch (const CryptoError&) {
        continue;  // no usable key: the row stays as it is
      }
      changes.push_back(std::move(row));
    }
  });
  return changes;
}

void writePhoneChanges(Store& store, const std::vector<PhoneChange>& changes) {
  // The roster may be edited while the migration runs; such an edit is kept.
  for (const PhoneChange& row : changes) {
    try {
      store.with([&](Connection& c) {
        c.exec("UPDATE local_students SET parent_phone = ?, parent_phone2 = ?, updated_at = CURRENT_TIMESTAMP "
               "WHERE id = ? AND parent_phone = ? AND parent_phone2 = ?",
               row.new_phone, row.new_phone2, row.id, row.old_phone, row.old_phone2);
      });
    } catch (const StoreError&) {
    }
  }
}

void migrateSecureDB(const SecureStore& secure) {
  const SecureStore::Handle h = secure.get();
  if (!h || !h.crypto->hasKey()) return;  // without a key no number could be encrypted
  std::vector<PhoneChange> changes;
  try {
    changes = readPhoneChanges(*h.store, *h.crypto);
  } catch (const StoreError&) {
    return;
  }
  writePhoneChanges(*h.store, changes);
}

}  // namespace kestrowan::core
