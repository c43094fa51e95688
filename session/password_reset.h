#pragma once
// The e-mailed reset code and the new password set with it. Neither touches the token, the
// school code or the offline sign-in cache.
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "core/app_state.h"

namespace kestrowan::session {

inline constexpr char kServerUnreachable[] = "서버에 연결할 수 없습니다";
inline constexpr char kForgotPasswordFailed[] = "비밀번호 초기화 요청 실패";
inline constexpr char kResetPasswordFailed[] = "비밀번호 재설정 실패";

struct BasicAPIResponse {
  bool ok = false;
  std::string message;  // left out when empty
  std::string error;    // left out when empty
};

KESTROWAN_RECORD(BasicAPIResponse, ok, (message, omitted), (error, omitted))

class PasswordReset {
 public:
  PasswordReset(core::AppState& state, base::HttpClient& http,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Bound; failures are results.
  BasicAPIResponse ForgotPassword(const std::string& email);
  BasicAPIResponse ResetPassword(const std::string& email, const std::string& code, const std::string& newPassword);

 private:
  BasicAPIResponse post(const std::string& path, const base::Json& body, const char* fallback_error);

  core::AppState& state_;
  base::HttpClient& http_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kestrowan::session
