#pragma once
// School sign-in: the server first, the offline cache when no reply arrives; and the password
// re-check that installs nothing.
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "core/app_mode.h"
#include "session/account_claim.h"
#include "session/login_result.h"
#include "session/offline_login_cache.h"
#include "session/personal_account_view.h"
#include "session/school_session.h"

namespace kestrowan::session {

inline constexpr char kNoPasswordRegistered[] = "등록된 비밀번호가 없습니다";
inline constexpr char kUserIdMismatch[] = "사용자 아이디가 일치하지 않습니다";
inline constexpr char kPasswordMismatch[] = "비밀번호가 일치하지 않습니다";

// The sign-in request body: `login_id` for an identifier with "@" (lower-cased), else `phone`;
// the identifier trimmed either way; `password` always.
std::string loginRequestBody(const std::string& identifier, const std::string& password);

class SchoolLogin {
 public:
  SchoolLogin(core::AppState& state, base::HttpClient& http, core::AppMode& mode, SchoolSession& session,
              const OfflineLoginCache& cache, const PersonalAccountView& personal, AccountClaim& accounts,
              std::chrono::milliseconds login_timeout = std::chrono::milliseconds(3000));

  // Bound; failures are results. A sign-in is installed only when it succeeded, so a failed
  // re-check never touches the current token or school code.
  LoginResult Login(const std::string& phone, const std::string& password);
  // Bound; true, or core::OpError with the reason. Changes no token, school code or cache row.
  bool VerifyDerezorPassword(const std::string& loginIDOrPhone, const std::string& password);

 private:
  base::HttpResponse sendLogin(const std::string& phone, const std::string& password);
  void claimStore(const LoginResult& result, const std::string& phone);
  bool verifyPersonal(const std::string& identifier, const std::string& password);

  core::AppState& state_;
  base::HttpClient& http_;
  core::AppMode& mode_;
  SchoolSession& session_;
  const OfflineLoginCache& cache_;
  const PersonalAccountView& personal_;
  AccountClaim& accounts_;
  std::chrono::milliseconds login_timeout_;
};

}  // namespace kestrowan::session
