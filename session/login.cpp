/*
 * Signs a school account in and re-checks a password, sharing one request sender between the two.
 * A sign-in goes from the server's reply, or the offline cache when none arrives, through claiming
 * the local store to installing the token, in that order. A re-check stops at the verdict and
 * throws when it is negative. In personal mode the re-check compares with the stored profile and
 * contacts no server.
 */
#include "session/login.h"

#include "base/json.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "session/json_readers.h"
#include "session/password_hash.h"
#include "session/request_address.h"
#include "session/text_case.h"

namespace kestrowan::session {
namespace {

// The reply's `error` member when it is text; "" otherwise.
std::string replyError(const std::string& body) {
  const auto parsed = base::parseJson(body);
  if (!parsed) return "";
  return getStringValue(&*parsed, "error");
}

}  // namespace

std::string loginRequestBody(const std::string& identifier, const std::string& password) {
  const std::string normalized = normalizedIdentifier(identifier);
  base::Json body = base::Json::object();
  // The "@" alone decides the key. A blank identifier sends neither login_id nor phone, just the
  // password.
  if (normalized.find('@') != std::string::npos) {
    body["login_id"] = normalized;
  } else if (!normalized.empty()) {
    body["phone"] = normalized;
  }
  body["password"] = password;
  return base::dumpJson(body);
}

SchoolLogin::SchoolLogin(core::AppState& state, base::HttpClient& http, core::AppMode& mode, SchoolSession& session,
                         const OfflineLoginCache& cache, const PersonalAccountView& personal,
                         AccountClaim& accounts, std::chrono::milliseconds login_timeout)
    : state_(state),
      http_(http),
      mode_(mode),
      session_(session),
      cache_(cache),
      personal_(personal),
      accounts_(accounts),
      login_timeout_(login_timeout) {}

base::HttpResponse SchoolLogin::sendLogin(const std::string& phone, const std::string& password) {
  return sendRequest(http_, jsonPost(state_.apiBase() + "/api/auth/login", loginRequestBody(phone, password),
                                     login_timeout_));
}

// In personal mode the claim also needs the personal profile's login_id, so it has to run while
// that mode is still in force.
void SchoolLogin::claimStore(const LoginResult& result, const std::string& phone) {
  if (mode_.IsPersonalMode()) {
    accounts_.claimSchoolAccountFromPersonal(result, phone, personal_.personalProfileWithSecret().login_id);
  } else {
    accounts_.claimSchoolAccount(result, phone);
  }
}

LoginResult SchoolLogin::Login(const std::string& phone, const std::string& password) {
  const base::HttpResponse response = sendLogin(phone, password);
  // Not ok means that no reply arrived, whatever the reason. A reply with an error status is ok
  // here and never leads to the cache, so a password the server refuses cannot succeed offline.
  if (!response.ok()) {
    LoginResult offline = cache_.verifyOfflineLogin(phone, password);
    if (offline.success) {
      claimStore(offline, phone);
      session_.installSignIn(offline.token, offline.school_code);
    }
    return offline;
  }
  // The error is "" when the reply carries no error text, so callers should judge by success and
  // not by the error.
  if (response.status != 200) return failedLogin(replyError(response.body));

  ParsedLogin parsed = parseLoginResponse(response.body);
  if (!parsed.ok()) return failedLogin(parsed.error);
  // Another account's records go before this one's token could reach them (the replay loop).
  claimStore(parsed.result, phone);
  session_.installSignIn(parsed.result.token, parsed.school_code);
  // Stays after installSignIn because the school code is taken from state_, not from the parsed
  // reply.
  cache_.saveOfflineLogin(phone, password, base::dumpJson(base::Json(parsed.result)), state_.schoolCode());
  return parsed.result;
}

bool SchoolLogin::verifyPersonal(const std::string& identifier, const std::string& password) {
  const PersonalSecret profile = personal_.personalProfileWithSecret();
  if (base::trimSpace(profile.password_hash).empty()) throw core::OpError(kNoPasswordRegistered);
  const std::string given = lowerText(base::trimSpace(identifier));
  const std::string login_id = lowerText(base::trimSpace(profile.login_id));
  const std::string email = lowerText(base::trimSpace(profile.email));
  // Either the login_id or the email will do, ignoring case and outer spaces. A profile without a
  // login_id skips this comparison and the password alone decides.
  if (!login_id.empty() && given != login_id && given != email) throw core::OpError(kUserIdMismatch);
  if (!verifyOfflinePassword(profile.password_hash, password)) throw core::OpError(kPasswordMismatch);
  return true;
}

bool SchoolLogin::VerifyDerezorPassword(const std::string& loginIDOrPhone, const std::string& password) {
  if (mode_.GetAppMode() == core::kModePersonal) return verifyPersonal(loginIDOrPhone, password);

  // A reply settles the matter either way. The cache below is consulted only when the connection
  // check fails or the request gets no reply.
  if (session_.CheckConnection()) {
    const base::HttpResponse response = sendLogin(loginIDOrPhone, password);
    if (response.ok()) {
      if (response.status == 200) return true;
      const std::string error = replyError(response.body);
      throw core::OpError(error.empty() ? kPasswordMismatch : error);
    }
  }
  const LoginResult offline = cache_.verifyOfflineLogin(loginIDOrPhone, password);
  if (offline.success) return true;
  throw core::OpError(offline.error.empty() ? std::string(kPasswordMismatch) : offline.error);
}

}  // namespace kestrowan::session
