/*
 * Sends the two steps of a password reset to the school server and turns the reply into a
 * BasicAPIResponse. Both public methods only build a JSON body and pick a fallback text; post does
 * the sending and decides between message and error.
 */
#include "session/password_reset.h"

#include "session/json_readers.h"
#include "session/request_address.h"

namespace kestrowan::session {

PasswordReset::PasswordReset(core::AppState& state, base::HttpClient& http, std::chrono::milliseconds timeout)
    : state_(state), http_(http), timeout_(timeout) {}

BasicAPIResponse PasswordReset::post(const std::string& path, const base::Json& body, const char* fallback_error) {
  const base::HttpResponse response =
      sendRequest(http_, jsonPost(state_.apiBase() + path, base::dumpJson(body), timeout_));
  BasicAPIResponse out;
  if (!response.ok()) {
    out.error = kServerUnreachable;
    return out;
  }
  auto parsed = base::parseJson(response.body);
  // A body that is not a JSON object is read as an empty one, so a 200 with such a body still
  // succeeds, with an empty message.
  const base::Json reply = parsed && parsed->is_object() ? std::move(*parsed) : base::Json::object();
  // Only 200 counts as success; a 204 would be reported as an error.
  if (response.status == 200) {
    out.ok = true;
    out.message = getStringValue(&reply, "message");
    return out;
  }
  out.error = getStringValue(&reply, "error");
  // Covers replies without an error text, such as a 500 with an empty body.
  if (out.error.empty()) out.error = fallback_error;
  return out;
}

BasicAPIResponse PasswordReset::ForgotPassword(const std::string& email) {
  base::Json body = base::Json::object();
  body["email"] = email;
  return post("/api/auth/forgot-password", body, kForgotPasswordFailed);
}

BasicAPIResponse PasswordReset::ResetPassword(const std::string& email, const std::string& code,
                                              const std::string& newPassword) {
  base::Json body = base::Json::object();
  body["code"] = code;
  body["email"] = email;
  body["new_password"] = newPassword;
  return post("/api/auth/reset-password", body, kResetPasswordFailed);
}

}  // namespace kestrowan::session
