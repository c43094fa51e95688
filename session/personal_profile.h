#pragma once
// The personal profile (with the hash of the local password) and the personal sign-in, each kept
// as one encrypted setting, and the local password checks that work without the network.
#include <mutex>
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "core/app_settings.h"
#include "core/secure_store.h"
#include "session/account_claim.h"
#include "session/password_hash.h"

namespace kestrowan::session {

inline constexpr char kPersonalNameRequired[] = "이름은 필수 입력 항목입니다";
inline constexpr char kNoLocalPassword[] = "등록된 비밀번호가 없습니다";
inline constexpr char kCurrentPasswordMismatch[] = "현재 비밀번호가 일치하지 않습니다";
inline constexpr char kNewPasswordTooShort[] = "새 비밀번호는 8자 이상이어야 합니다";
struct PersonalProfile {
  std::string login_id;
  std::string name;
  std::string phone;
  std::string school_name;
  std::string school_code;
  std::string school_address;
  std::string school_region;
  std::string email;
  std::string department;
  std::string task_name;
  std::string position;
  int grade = 0;
  int class_num = 0;
  std::string avatar_base64;
  std::string password;  // input only, never stored
  std::string password_hash;
};

// `name` is always written, every other field only when it is not empty or 0.
KESTROWAN_RECORD_OUT(PersonalProfile, (login_id, omitted), name, (phone, omitted), (school_name, omitted),
                     (school_code, omitted), (school_address, omitted), (school_region, omitted), (email, omitted),
                     (department, omitted), (task_name, omitted), (position, omitted), (grade, omitted),
                     (class_num, omitted), (avatar_base64, omitted), (password, omitted), (password_hash, omitted))
// Never refuses: a member of the wrong type stays empty.
void from_json(const base::Json& j, PersonalProfile& p);

struct PersonalSession {
  std::string token;
  std::string email;
  std::string name;
};

KESTROWAN_RECORD_OUT(PersonalSession, (token, omitted), (email, omitted), (name, omitted))
void from_json(const base::Json& j, PersonalSession& s);

// Trimmed, then lower case by Unicode's rules (the school sign-in cache uses the same mapping).
std::string normalizeLoginID(const std::string& login_id);

class PersonalProfileStore {
 public:
  PersonalProfileStore(const core::AppSettings& settings, const core::SecureStore& secure, AccountClaim& accounts,
                       int bcrypt_cost = kBcryptCost)
      : settings_(settings), secure_(secure), accounts_(accounts), bcrypt_cost_(bcrypt_cost) {}

  // Bound. Without `password` and `password_hash`.
  PersonalProfile GetPersonalProfile() const;
  bool HasPersonalProfile() const;
  // Bound; core::OpError with the message on failure, nothing stored then.
  void SavePersonalProfile(const PersonalProfile& profile);
  // Bound. A match lets the profile's account in, so the store is claimed for it.
  bool VerifyPersonalLocalLogin(const std::string& loginID, const std::string& password);
  // Bound; core::OpError with the message on failure.
  void ChangePersonalLocalPassword(const std::string& currentPassword, const std::string& newPassword);
  bool HasPersonalCredentials() const;
  PersonalProfile getPersonalProfileWithSecret() const;
  // Bound; deletes both settings in one statement, succeeds without a store.
  void ClearPersonalProfile();

  PersonalSession GetPersonalSession() const;
  // Bound. A blank token and e-mail delete the stored session (a failure of that is ignored).
  void SavePersonalSession(const PersonalSession& session);

 private:
  void writeProfile(const PersonalProfile& profile) const;

  const core::AppSettings& settings_;
  const core::SecureStore& secure_;
  AccountClaim& accounts_;
  const int bcrypt_cost_;
  // The profile's read-modify-write, so that two saves at once cannot drop each other's hash.
  std::mutex profile_mu_;
};

}  // namespace kestrowan::session
