#include "session/personal_account_view.h"

#include "base/json.h"
#include "session/json_readers.h"

namespace kestrowan::session {
namespace {

constexpr char kPersonalSessionKey[] = "personal_session";
constexpr char kPersonalProfileKey[] = "personal_profile";

// The setting decrypted and read as a JSON object; an empty object when absent or unreadable.
base::Json readEncryptedSetting(const core::AppSettings& settings, const core::SecureStore& secure,
                                const char* key) {
  const std::string stored = settings.getAppSetting(key);
  if (stored.empty()) return base::Json::object();
  const auto parsed = base::parseJson(secure.crypto()->Decrypt(stored));
  if (!parsed || !parsed->is_object()) return base::Json::object();
  return *parsed;
}

}  // namespace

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
