/*
 * Keeps the personal profile and the personal sign-in as encrypted JSON settings and checks the
 * local password against the stored hash. Reads go through readEncryptedSetting and from_json and
 * yield empty fields when nothing readable is stored; writes go through encrypted() and then
 * storeSetting, which turn failures into core::OpError. Saving the profile and changing the
 * password are read-modify-write steps under profile_mu_, and both end in writeProfile, which
 * drops the plain password.
 */
#include "session/personal_profile.h"

#include "base/utf8_text.h"
#include "core/crypto.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "session/json_readers.h"
#include "session/json_writers.h"
#include "session/personal_settings.h"
#include "session/text_case.h"

namespace kestrowan::session {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "가a" has four bytes, of which
// two are counted.
size_t codePoints(const std::string& text) {
  size_t n = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool isBlank(const std::string& text) { return base::trimSpace(text).empty(); }

// Runs before anything is stored, so a failed encryption leaves the old setting in place.
std::string encrypted(const core::SecureStore& secure, const base::Json& record) {
  try {
    return secure.crypto()->Encrypt(base::dumpJson(record));
  } catch (const std::exception& e) {
    throw core::OpError(e.what());
  }
}

// setAppSetting returns its failure as a value, empty on success; here it becomes an exception.
void storeSetting(const core::AppSettings& settings, const char* key, const std::string& value) {
  if (const auto failure = settings.setAppSetting(key, value)) throw core::OpError(*failure);
}

}  // namespace

void from_json(const base::Json& j, PersonalProfile& p) {
  // Starting from a fresh profile keeps the target's earlier values from surviving where the JSON
  // has no member.
  p = PersonalProfile{};
  p.login_id = getStringValue(&j, "login_id");
  p.name = getStringValue(&j, "name");
  p.phone = getStringValue(&j, "phone");
  p.school_name = getStringValue(&j, "school_name");
  p.school_code = getStringValue(&j, "school_code");
  p.school_address = getStringValue(&j, "school_address");
  p.school_region = getStringValue(&j, "school_region");
  p.email = getStringValue(&j, "email");
  p.department = getStringValue(&j, "department");
  p.task_name = getStringValue(&j, "task_name");
  p.position = getStringValue(&j, "position");
  p.grade = getIntValue(&j, "grade");
  p.class_num = getIntValue(&j, "class_num");
  p.avatar_base64 = getStringValue(&j, "avatar_base64");
  p.password = getStringValue(&j, "password");
  p.password_hash = getStringValue(&j, "password_hash");
}

void from_json(const base::Json& j, PersonalSession& s) {
  s = PersonalSession{};
  s.token = getStringValue(&j, "token");
  s.email = getStringValue(&j, "email");
  s.name = getStringValue(&j, "name");
}

std::string normalizeLoginID(const std::string& login_id) { return lowerText(base::trimSpace(login_id)); }

PersonalProfile PersonalProfileStore::getPersonalProfileWithSecret() const {
  return readEncryptedSetting(settings_, secure_, kPersonalProfileKey).get<PersonalProfile>();
}

PersonalProfile PersonalProfileStore::GetPersonalProfile() const {
  PersonalProfile profile = getPersonalProfileWithSecret();
  profile.password.clear();
  profile.password_hash.clear();
  return profile;
}

bool PersonalProfileStore::HasPersonalProfile() const { return !isBlank(getPersonalProfileWithSecret().name); }

bool PersonalProfileStore::HasPersonalCredentials() const {
  return !isBlank(getPersonalProfileWithSecret().password_hash);
}

void PersonalProfileStore::writeProfile(const PersonalProfile& profile) const {
  // The plain password is cleared on a copy; being empty, it is then left out of the JSON
  // altogether.
  PersonalProfile stored = profile;
  stored.password.clear();
  storeSetting(settings_, kPersonalProfileKey, encrypted(secure_, stored));
}

void PersonalProfileStore::SavePersonalProfile(const PersonalProfile& input) {
  PersonalProfile profile = input;
  profile.login_id = normalizeLoginID(profile.login_id);
  for (std::string* field : {&profile.name, &profile.phone, &profile.school_name, &profile.school_code,
                             &profile.school_address, &profile.school_region, &profile.email}) {
    *field = base::trimSpace(*field);
  }
  // Checked after trimming, so a name of spaces is refused, and before the lock, when nothing has
  // been read or hashed yet.
  if (profile.name.empty()) throw core::OpError(kPersonalNameRequired);

  std::lock_guard lock(profile_mu_);
  // A new password is hashed as typed, outer spaces included; only a wholly blank one counts as
  // not given.
  if (!isBlank(profile.password)) {
    try {
      profile.password_hash = hashOfflinePassword(profile.password, bcrypt_cost_);
    } catch (const PasswordHashError& e) {
      throw core::OpError(e.what());
    }
  } else {
    // Without a new password the stored hash is kept, and the stored login id too if the form has
    // none. The other fields come from the input as they are: an empty phone clears the stored
    // one.
    const PersonalProfile stored = getPersonalProfileWithSecret();
    if (!isBlank(stored.password_hash)) profile.password_hash = stored.password_hash;
    if (profile.login_id.empty()) profile.login_id = stored.login_id;
  }
  writeProfile(profile);
}

bool PersonalProfileStore::VerifyPersonalLocalLogin(const std::string& loginID, const std::string& password) {
  const PersonalProfile stored = getPersonalProfileWithSecret();
  if (isBlank(stored.password_hash)) return false;
  const std::string stored_id = normalizeLoginID(stored.login_id);
  const std::string given_id = normalizeLoginID(loginID);
  // The ids are compared only when the profile has one; without it, the password alone decides.
  if (!stored_id.empty() && stored_id != given_id) return false;
  if (!verifyOfflinePassword(stored.password_hash, password)) return false;
  // Reached only after both checks have passed. The claim gets the normalised id and, beside it,
  // the login id exactly as stored; with no id on either side nothing is claimed.
  const std::string account = stored_id.empty() ? given_id : stored_id;
  if (!account.empty()) accounts_.claimPersonalAccount(account, stored.login_id);
  return true;
}

void PersonalProfileStore::ChangePersonalLocalPassword(const std::string& currentPassword,
                                                       const std::string& newPassword) {
  // Held from the read to the write, so that a profile save in between is not overwritten with the
  // older fields read here.
  std::lock_guard lock(profile_mu_);
  PersonalProfile profile = getPersonalProfileWithSecret();
  if (isBlank(profile.password_hash)) throw core::OpError(kNoLocalPassword);
  if (!verifyOfflinePassword(profile.password_hash, currentPassword)) throw core::OpError(kCurrentPasswordMismatch);
  // The length counts characters of the trimmed text, while the hash below is made from the text
  // as typed: " abcdef " has 8 characters but counts as 6 and is refused.
  if (codePoints(base::trimSpace(newPassword)) < 8) throw core::OpError(kNewPasswordTooShort);
  try {
    profile.password_hash = hashOfflinePassword(newPassword, bcrypt_cost_);
  } catch (const PasswordHashError& e) {
    throw core::OpError(e.what());
  }
  writeProfile(profile);
}

void PersonalProfileStore::ClearPersonalProfile() {
  const auto store = secure_.store();
  if (!store) return;
  try {
    store->with([](core::Connection& c) {
      c.exec("DELETE FROM app_settings WHERE key IN (?, ?)", kPersonalProfileKey, kPersonalSessionKey);
    });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

PersonalSession PersonalProfileStore::GetPersonalSession() const {
  return readEncryptedSetting(settings_, secure_, kPersonalSessionKey).get<PersonalSession>();
}

void PersonalProfileStore::SavePersonalSession(const PersonalSession& session) {
  // A name alone does not keep a session, but an e-mail without a token does.
  if (isBlank(session.token) && isBlank(session.email)) {
    if (settings_.storeOpen()) (void)settings_.deleteAppSetting(kPersonalSessionKey);
    return;
  }
  storeSetting(settings_, kPersonalSessionKey, encrypted(secure_, session));
}

}  // namespace kestrowan::session
