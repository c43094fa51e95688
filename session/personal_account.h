/*
 * Declares the personal account calls, the records they take and return, and the texts shown when
 * the server gives none. PersonalAccount keeps no sign-in state of its own: the token lives in the
 * profile store, and the local records are claimed through AccountClaim. The usual path is
 * sign-up, then the e-mailed code, which already signs in; a later login replaces the kept token,
 * and PersonalFetchMe uses it.
 */
#pragma once
// The personal account on the sync server: sign-up with an e-mailed code, sign-in, password reset
// and the account record. Every failure is a result with `error`, never a failed call.
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "session/account_claim.h"
#include "session/endpoints.h"
#include "session/personal_http.h"
#include "session/personal_profile.h"

namespace kestrowan::session {

// Marks a call that got no answer from the account server (sign-up and sign-in).
inline constexpr char kSyncUnreachablePrefix[] = "sync-server 연결 실패: ";
// The texts ending in "실패" for refused calls are fallbacks: a server's own error text wins, and
// the fallback serves for a body such as an HTML page or {"error":""}.
inline constexpr char kPersonalSignupFailed[] = "회원가입 실패";
inline constexpr char kResendFailed[] = "재발송 실패";
inline constexpr char kResendDone[] = "이메일로 인증 코드를 다시 보냈습니다.";
inline constexpr char kForgotFailed[] = "비밀번호 초기화 요청 실패";
inline constexpr char kResetFailed[] = "비밀번호 재설정 실패";
inline constexpr char kVerifyFailed[] = "인증 실패";
inline constexpr char kPersonalLoginFailed[] = "로그인 실패";
// For a reply under 400 whose body is no JSON object, both at sign-in and when the account record
// is fetched.
inline constexpr char kPersonalReplyUnreadable[] = "응답 해석 실패";
inline constexpr char kNoTokenReceived[] = "토큰을 받지 못했습니다.";
// Given without asking the server, when no token is kept.
inline constexpr char kNoPersonalAccount[] = "로그인된 개인 계정이 없습니다.";
// Goes with a 401 to PersonalFetchMe, which has cleared the session by the time this text is
// returned.
inline constexpr char kPersonalSessionExpired[] = "세션이 만료되었습니다. 다시 로그인해 주세요.";
inline constexpr char kFetchMeFailed[] = "조회 실패";

// The field order in the record below is the key order of the sign-up body. A new field also has
// to be read in from_json, which is written by hand.
struct PersonalSignupProfileRequest {
  std::string email;
  std::string password;
  std::string name;
  std::string phone;
  std::string school_name;
  std::string school_code;
  std::string school_address;
  std::string school_region;
  std::string department;
  std::string task_name;
  // Zero means not given: grade 3 with class_num 0 sends "grade":3 and no class_num.
  int grade = 0;
  int class_num = 0;
  // Not marked as omitted below, so a missing consent is sent as an explicit false.
  bool privacy_consent = false;
};

// Only the writing is generated here. Reading goes through the from_json that follows, which takes
// a missing key as its default.
KESTROWAN_RECORD_OUT(PersonalSignupProfileRequest, email, password, name, phone, (school_name, omitted),
                     (school_code, omitted), (school_address, omitted), (school_region, omitted),
                     (department, omitted), (task_name, omitted), (grade, omitted), (class_num, omitted),
                     privacy_consent)
void from_json(const base::Json& j, PersonalSignupProfileRequest& r);

// The account's fields as the sign-in reply and the account record give them.
struct PersonalAccountFields {
  std::string email;
  std::string name;
  std::string school_name;
  std::string school_code;
  std::string school_address;
  std::string school_region;
  std::string department;
  std::string task_name;
  int grade = 0;
  int class_num = 0;
};

struct PersonalAuthResult {
  bool success = false;
  std::string error;
  // Filled only by a verification or login that succeeded; a sign-up success leaves it empty.
  std::string token;
  PersonalAccountFields account;
  // True after an accepted sign-up, and after a refused login whose reply carries the flag as a
  // JSON boolean.
  bool needs_verification = false;
  std::string message;
};

// Written by hand because the account is a nested member here but flat in the JSON. The shape
// below repeats those keys and must change together with putAccount.
void to_json(base::Json& j, const PersonalAuthResult& r);
// The account's fields stand beside the result's own, each left out when empty.
KESTROWAN_RECORD_SHAPE(PersonalAuthResult, base::key<bool>("success"), base::optionalKey<std::string>("error"),
                       base::optionalKey<std::string>("token"),
                       base::optionalKey<std::string>("email"), base::optionalKey<std::string>("name"),
                       base::optionalKey<std::string>("school_name"), base::optionalKey<std::string>("school_code"),
                       base::optionalKey<std::string>("school_address"), base::optionalKey<std::string>("school_region"),
                       base::optionalKey<std::string>("department"), base::optionalKey<std::string>("task_name"),
                       base::optionalKey<int>("grade"), base::optionalKey<int>("class_num"),
                       base::optionalKey<bool>("needs_verification"), base::optionalKey<std::string>("message"))

struct PersonalSimpleResult {
  bool success = false;
  std::string error;
  // On success this may be empty, as when the server's message is missing or is not text.
  std::string message;
};

KESTROWAN_RECORD(PersonalSimpleResult, success, (error, omitted), (message, omitted))

struct PersonalMe {
  bool success = false;
  std::string error;
  PersonalAccountFields account;
};

void to_json(base::Json& j, const PersonalMe& r);
// The same flat account keys as in PersonalAuthResult, without token, needs_verification and
// message.
KESTROWAN_RECORD_SHAPE(PersonalMe, base::key<bool>("success"), base::optionalKey<std::string>("error"),
                       base::optionalKey<std::string>("email"), base::optionalKey<std::string>("name"),
                       base::optionalKey<std::string>("school_name"), base::optionalKey<std::string>("school_code"),
                       base::optionalKey<std::string>("school_address"), base::optionalKey<std::string>("school_region"),
                       base::optionalKey<std::string>("department"), base::optionalKey<std::string>("task_name"),
                       base::optionalKey<int>("grade"), base::optionalKey<int>("class_num"))

// The sign-in reply read: a result with only `error` when it does not read or holds no token.
PersonalAuthResult parsePersonalAuthBody(const std::string& body);

// Sign-up takes its deadline from signup, the other calls from exchange. The exchange value is
// also handed to each call as its separate timeout.
struct PersonalAccountTimeouts {
  std::chrono::milliseconds exchange{15000};
  std::chrono::milliseconds signup{20000};
};

// The four collaborators are held by reference and must outlive this object.
class PersonalAccount {
 public:
  PersonalAccount(base::HttpClient& http, Endpoints& endpoints, PersonalProfileStore& profile, AccountClaim& accounts,
                  PersonalAccountTimeouts timeouts = {})
      : http_(http), endpoints_(endpoints), profile_(profile), accounts_(accounts), timeouts_(timeouts) {}

  // Bound.
  PersonalAuthResult PersonalSignupWithProfile(const PersonalSignupProfileRequest& req);
  PersonalAuthResult PersonalSignup(const std::string& email, const std::string& password, const std::string& name);
  PersonalSimpleResult PersonalResendCode(const std::string& email);
  PersonalSimpleResult PersonalForgotPassword(const std::string& email);
  PersonalSimpleResult PersonalResetPassword(const std::string& email, const std::string& code,
                                             const std::string& newPassword);
  // Signs in as well: a correct code stores the token and claims the local store.
  // needs_verification is false in its result even when the code is refused.
  PersonalAuthResult PersonalVerifyEmail(const std::string& email, const std::string& code);
  PersonalAuthResult PersonalLogin(const std::string& email, const std::string& password);
  // Not a pure query: it refreshes the kept e-mail and name, and a 401 logs out.
  PersonalMe PersonalFetchMe();
  void PersonalLogout();

 private:
  PersonalSimpleResult simpleCall(const char* path, const base::Json& body, const char* refused);
  // Verification and sign-in: a reply under 400 is a sign-in to store. A failure without an
  // answer is `unreachable_prefix` and the client's text.
  PersonalAuthResult signInCall(const char* path, const base::Json& body, const std::string& email,
                                const char* refused_text, const char* unreachable_prefix);
  // `email` is what the user typed; it decides whose local records are kept.
  PersonalAuthResult storeSignIn(const std::string& email, const std::string& body);
  SyncDeadline deadlineIn(std::chrono::milliseconds span) const;

  base::HttpClient& http_;
  Endpoints& endpoints_;
  PersonalProfileStore& profile_;
  AccountClaim& accounts_;
  // A copy fixed at construction, so other limits need a new object.
  const PersonalAccountTimeouts timeouts_;
};

}  // namespace kestrowan::session
