#pragma once
// Sign-up on the school server, and the queued sign-up kept while the server cannot be reached
// (sent later by the write queue's replay).
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "core/app_settings.h"
#include "session/account_claim.h"
#include "core/app_state.h"
#include "core/secure_store.h"
#include "session/login_result.h"
#include "session/offline_login_cache.h"
#include "session/school_session.h"

namespace kestrowan::session {

inline constexpr char kOfflineQueueFailedPrefix[] = "오프라인 등록 정보를 저장할 수 없습니다: ";
inline constexpr char kSignupFailed[] = "회원가입에 실패했습니다";
// An offline sign-up would open the records already on this machine to whoever typed an
// unreachable address, so it is only offered on a machine that holds no one's sign-in or
// records yet.
inline constexpr char kOfflineSignupRefused[] =
    "서버에 연결할 수 없어 회원가입할 수 없습니다. 이 PC에 다른 계정의 정보가 있을 때는 서버에 연결된 상태에서만 "
    "회원가입할 수 있습니다";

// The queued form of a sign-up and the body the replay sends.
struct RegisterRequest {
  std::string school_code;
  std::string school_name;
  std::string name;
  std::string login_id;  // left out when empty
  std::string phone;
  std::string email;  // left out when empty
  std::string password;
  std::string role;
  std::string class_phone;  // left out when empty
  std::string department;   // left out when empty
  std::string task_name;    // left out when empty
  std::string position;     // left out when empty
  int grade = 0;            // left out when 0
  int class_num = 0;        // left out when 0
};

KESTROWAN_RECORD(RegisterRequest, school_code, school_name, name, (login_id, omitted), phone, (email, omitted),
                 password, role, (class_phone, omitted), (department, omitted), (task_name, omitted),
                 (position, omitted), (grade, omitted), (class_num, omitted))
// Missing or null members stay empty; a member of another type is refused.

class Registration {
 public:
  Registration(core::AppState& state, base::HttpClient& http, const core::SecureStore& secure,
               const core::AppSettings& settings, SchoolSession& session, const OfflineLoginCache& cache,
               AccountClaim& accounts, std::chrono::milliseconds register_timeout = std::chrono::milliseconds(3000));

  // Bound; failures are results.
  LoginResult RegisterWithEmail(const std::string& schoolCode, const std::string& schoolName, const std::string& name,
                                const std::string& email, const std::string& phone, const std::string& password,
                                const std::string& role, const std::string& classPhone, const std::string& department,
                                const std::string& taskName, const std::string& position, int grade, int classNum);
  // Bound; RegisterWithEmail without an e-mail address.
  LoginResult Register(const std::string& schoolCode, const std::string& schoolName, const std::string& name,
                       const std::string& phone, const std::string& password, const std::string& role,
                       const std::string& classPhone, const std::string& department, const std::string& taskName,
                       const std::string& position, int grade, int classNum);
  // Bound; core::OpError on failure. Stores the sign-up encrypted in `offline_registrations`.
  void QueueOfflineRegistration(const RegisterRequest& req);

 private:
  LoginResult registerOffline(const RegisterRequest& req);
  bool machineHoldsAnAccount() const;

  core::AppState& state_;
  base::HttpClient& http_;
  const core::SecureStore& secure_;
  const core::AppSettings& settings_;
  SchoolSession& session_;
  const OfflineLoginCache& cache_;
  AccountClaim& accounts_;
  std::chrono::milliseconds register_timeout_;
};

}  // namespace kestrowan::session
