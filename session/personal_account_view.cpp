/*
 * Reads single fields out of two settings that are each kept as one encrypted JSON object. Both
 * methods decrypt their record afresh through readEncryptedSetting on each call and pick members
 * from it, so nothing is cached here.
 */
#include "session/personal_account_view.h"

#include "base/json.h"
#include "session/json_readers.h"
#include "session/personal_settings.h"

namespace kestrowan::session {

// Gives an empty object for a missing, unparsable or non-object record, so callers can look up
// members without a check of their own.
base::Json readEncryptedSetting(const core::AppSettings& settings, const core::SecureStore& secure,
                                const char* key) {
  const std::string stored = settings.getAppSetting(key);
  if (stored.empty()) return base::Json::object();
  const auto parsed = base::parseJson(secure.crypto()->Decrypt(stored));
  if (!parsed || !parsed->is_object()) return base::Json::object();
  return *parsed;
}

std::string StoredPersonalAccount::personalSessionToken() const {
  const base::Json session = readEncryptedSetting(settings_, secure_, kPersonalSessionKey);
  return getStringValue(&session, "token");
}

PersonalSecret StoredPersonalAccount::personalProfileWithSecret() const {
  const base::Json profile = readEncryptedSetting(settings_, secure_, kPersonalProfileKey);
  PersonalSecret out;
  out.login_id = getStringValue(&profile, "login_id");
  out.email = getStringValue(&profile, "email");
  out.school_code = getStringValue(&profile, "school_code");
  out.password_hash = getStringValue(&profile, "password_hash");
  return out;
}

}  // namespace kestrowan::session
