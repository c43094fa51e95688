#include "core/app_settings.h"

#include "core/store_failure.h"
#include "core/store_messages.h"

namespace kestrowan::core {

std::string AppSettings::getAppSetting(const std::string& key) const {
  auto store = secure_.store();
  if (!store) return "";
  try {
    // One statement of its own: a committed value, read beside the writers and other reads.
    // Settings are read on many calls; the statement is kept prepared on each connection.
    return store->read([&](Connection& c) {
      auto stmt = c.cached("SELECT value FROM app_settings WHERE key = ?");
      stmt->bind(1, key);
      return stmt->step() ? stmt->text(0) : std::string();
    });
  } catch (const std::exception&) {
    return "";
  }
}

std::optional<std::string> AppSettings::setAppSetting(const std::string& key, const std::string& value) const {
  auto store = secure_.store();
  if (!store) return std::string(kSecureDbNotInitialized);
  try {
    store->with([&](Connection& c) {
      c.exec(
          "INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
          key, value);
    });
    return std::nullopt;
  } catch (const std::exception& e) {
    return storeFailureText(e);
  }
}

std::optional<std::string> AppSettings::deleteAppSetting(const std::string& key) const {
  auto store = secure_.store();
  if (!store) return std::string(kSecureDbNotInitialized);
  try {
    store->with([&](Connection& c) { c.exec("DELETE FROM app_settings WHERE key = ?", key); });
    return std::nullopt;
  } catch (const std::exception& e) {
    return storeFailureText(e);
  }
}

}  // namespace kestrowan::core
