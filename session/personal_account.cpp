/*
 * Sends the personal account's calls to the sync server and turns each reply into a result with
 * either success or an error text. Sign-up and the resend and password calls only report back,
 * while verification and login go through signInCall to storeSignIn. There the order is fixed:
 * parsePersonalAuthBody finds the token, accounts_ claims the local store for the account, and
 * only then does profile_ keep the session. PersonalFetchMe takes its token from that kept
 * session, so it needs an earlier verification or login, and a 401 there ends the session.
 */
#include "session/personal_account.h"

#include "session/json_readers.h"
#include "session/json_writers.h"
#include "session/personal_http.h"

namespace kestrowan::session {
namespace {

// The order of these calls is the key order of the JSON, and the tests compare whole dumps, so a
// new field must be placed with care.
void putAccount(base::Json& j, const PersonalAccountFields& a) {
  putText(j, "email", a.email);
  putText(j, "name", a.name);
  putText(j, "school_name", a.school_name);
  putText(j, "school_code", a.school_code);
  putText(j, "school_address", a.school_address);
  putText(j, "school_region", a.school_region);
  putText(j, "department", a.department);
  putText(j, "task_name", a.task_name);
  putInt(j, "grade", a.grade);
  putInt(j, "class_num", a.class_num);
}

// Shared by the sign-in reply and the account record. A missing field is no error here; the
// callers decide beforehand whether the reply counts at all.
PersonalAccountFields readAccount(const base::Json& j) {
  PersonalAccountFields a;
  a.email = getStringValue(&j, "email");
  a.name = getStringValue(&j, "name");
  a.school_name = getStringValue(&j, "school_name");
  a.school_code = getStringValue(&j, "school_code");
  a.school_address = getStringValue(&j, "school_address");
  a.school_region = getStringValue(&j, "school_region");
  a.department = getStringValue(&j, "department");
  a.task_name = getStringValue(&j, "task_name");
  // Zero stands for a grade that was not given, and putInt then leaves the key out when the
  // account is written again.
  a.grade = getIntValue(&j, "grade");
  a.class_num = getIntValue(&j, "class_num");
  return a;
}

// The reply's object, or nothing when the body is no JSON object.
std::optional<base::Json> replyObject(const std::string& body) {
  // Two checks are needed because "[]" parses as JSON yet holds no keys; it ends as nothing, just
  // like "<html>".
  auto parsed = base::parseJson(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// An unreadable body gives an empty message, not a failure: for sign-up and the simple calls the
// status alone decides success.
std::string replyMessage(const std::string& body) {
  const auto reply = replyObject(body);
  return reply ? getStringValue(&*reply, "message") : std::string();
}

// Callers look at reply.error first, so the status is judged only when an answer came. 400 and
// above is a refusal, 399 is not.
bool refused(const SyncExchange& reply) { return reply.status >= 400; }

}  // namespace

// The request is reset first, so a key missing from j leaves the default and not a value r held
// before.
void from_json(const base::Json& j, PersonalSignupProfileRequest& r) {
  r = PersonalSignupProfileRequest{};
  r.email = getStringValue(&j, "email");
  r.password = getStringValue(&j, "password");
  r.name = getStringValue(&j, "name");
  r.phone = getStringValue(&j, "phone");
  r.school_name = getStringValue(&j, "school_name");
  r.school_code = getStringValue(&j, "school_code");
  r.school_address = getStringValue(&j, "school_address");
  r.school_region = getStringValue(&j, "school_region");
  r.department = getStringValue(&j, "department");
  r.task_name = getStringValue(&j, "task_name");
  r.grade = getIntValue(&j, "grade");
  r.class_num = getIntValue(&j, "class_num");
  // Only a JSON true is consent: a missing key, the text "true" or the number 1 all leave it
  // false. The type is tested before get<bool> so that no other kind of value is converted.
  const auto consent = j.find("privacy_consent");
  r.privacy_consent = consent != j.end() && consent->is_boolean() && consent->get<bool>();
}

void to_json(base::Json& j, const PersonalAuthResult& r) {
  j = base::Json::object();
  // Written even when false, unlike the fields below, so a reader can rely on finding it.
  j["success"] = r.success;
  putText(j, "error", r.error);
  putText(j, "token", r.token);
  putAccount(j, r.account);
  // The key appears only when the flag is set; its absence means false.
  if (r.needs_verification) j["needs_verification"] = true;
  putText(j, "message", r.message);
}

void to_json(base::Json& j, const PersonalMe& r) {
  j = base::Json::object();
  j["success"] = r.success;
  putText(j, "error", r.error);
  putAccount(j, r.account);
}

PersonalAuthResult parsePersonalAuthBody(const std::string& body) {
  PersonalAuthResult out;
  const auto reply = replyObject(body);
  if (!reply) {
    out.error = kPersonalReplyUnreadable;
    return out;
  }
  const std::string token = getStringValue(&*reply, "token");
  if (token.empty()) {
    out.error = kNoTokenReceived;
    return out;
  }
  out.success = true;
  out.token = token;
  out.account = readAccount(*reply);
  return out;
}

// The steady clock keeps the limit right when the PC's wall clock is changed during a call. The
// span starts at this call, so the deadline is made anew for each exchange.
SyncDeadline PersonalAccount::deadlineIn(std::chrono::milliseconds span) const {
  return std::chrono::steady_clock::now() + span;
}

PersonalAuthResult PersonalAccount::PersonalSignupWithProfile(const PersonalSignupProfileRequest& req) {
  // Sign-up has its own overall deadline, 20 seconds by default, while the last argument stays the
  // 15-second exchange limit. The empty text is the token: no Authorization header is sent.
  const SyncExchange reply = httpPostJSONSync(http_, deadlineIn(timeouts_.signup),
                                              endpoints_.personalSyncBaseURL() + "/api/personal/signup", req, "",
                                              timeouts_.exchange);
  PersonalAuthResult out;
  if (!reply.error.empty()) {
    out.error = kSyncUnreachablePrefix + reply.error;
  } else if (refused(reply)) {
    out.error = parseErrorBody(reply.body, kPersonalSignupFailed);
  } else {
    // Success means only that the server took the sign-up. There is no token yet and nothing is
    // stored; needs_verification sends the caller on to the code step.
    out.success = true;
    out.needs_verification = true;
    out.message = replyMessage(reply.body);
  }
  return out;
}

// The profile fields stay at their defaults. The school fields, grade and class are then left out
// of the body, but an empty phone and a false privacy_consent are still sent.
PersonalAuthResult PersonalAccount::PersonalSignup(const std::string& email, const std::string& password,
                                                   const std::string& name) {
  PersonalSignupProfileRequest req;
  req.email = email;
  req.password = password;
  req.name = name;
  return PersonalSignupWithProfile(req);
}

// Shared by the calls that need no sign-in and store nothing. Without an answer the error is the
// client's own text, with no kSyncUnreachablePrefix before it.
PersonalSimpleResult PersonalAccount::simpleCall(const char* path, const base::Json& body, const char* refused_text) {
  const SyncExchange reply = httpPostJSONSync(http_, deadlineIn(timeouts_.exchange),
                                              endpoints_.personalSyncBaseURL() + path, body, "", timeouts_.exchange);
  PersonalSimpleResult out;
  if (!reply.error.empty()) {
    out.error = reply.error;
  } else if (refused(reply)) {
    out.error = parseErrorBody(reply.body, refused_text);
  } else {
    out.success = true;
    out.message = replyMessage(reply.body);
  }
  return out;
}

PersonalSimpleResult PersonalAccount::PersonalResendCode(const std::string& email) {
  PersonalSimpleResult out = simpleCall("/api/personal/resend-code", {{"email", email}}, kResendFailed);
  // A success shows this fixed text whatever message the server sent; a failure keeps its error
  // untouched.
  if (out.success) out.message = kResendDone;
  return out;
}

// The nested braces build an object with the one key "email", not a list.
PersonalSimpleResult PersonalAccount::PersonalForgotPassword(const std::string& email) {
  return simpleCall("/api/personal/forgot-password", {{"email", email}}, kForgotFailed);
}

PersonalSimpleResult PersonalAccount::PersonalResetPassword(const std::string& email, const std::string& code,
                                                            const std::string& newPassword) {
  base::Json body = base::Json::object();
  body["code"] = code;
  body["email"] = email;
  body["new_password"] = newPassword;
  return simpleCall("/api/personal/reset-password", body, kResetFailed);
}

// A reply without a usable token returns before the claim, so it neither removes local records nor
// replaces the kept session.
PersonalAuthResult PersonalAccount::storeSignIn(const std::string& email, const std::string& body) {
  PersonalAuthResult out = parsePersonalAuthBody(body);
  if (!out.success) return out;
  // The account is confirmed: its records stay, another account's go before its token is kept.
  const std::string login_id = normalizeLoginID(email).empty() ? out.account.email : email;
  // The typed e-mail names the account, and the reply's e-mail steps in only when the typed one
  // normalizes to nothing. If both are empty the claim is skipped. The stored profile's login_id
  // goes along to tell whose records a store without a recorded owner holds.
  if (!normalizeLoginID(login_id).empty()) accounts_.claimPersonalAccount(login_id, profile_.GetPersonalProfile().login_id);
  try {
    profile_.SavePersonalSession({out.token, out.account.email, out.account.name});
  } catch (const std::exception& e) {
    // A fresh result is returned so that the token and account that could not be saved do not
    // travel beside an error.
    PersonalAuthResult failed;
    failed.error = e.what();
    return failed;
  }
  return out;
}

PersonalAuthResult PersonalAccount::signInCall(const char* path, const base::Json& body, const std::string& email,
                                               const char* refused_text, const char* unreachable_prefix) {
  const SyncExchange reply = httpPostJSONSync(http_, deadlineIn(timeouts_.exchange),
                                              endpoints_.personalSyncBaseURL() + path, body, "", timeouts_.exchange);
  PersonalAuthResult out;
  if (!reply.error.empty()) {
    out.error = unreachable_prefix + reply.error;
    return out;
  }
  if (refused(reply)) {
    out.error = parseErrorBody(reply.body, refused_text);
    // A refused login may mean that the e-mail is still unconfirmed. The flag is taken only from a
    // JSON object and only as a real boolean; the text "true" does not count.
    if (const auto object = replyObject(reply.body)) {
      const auto flag = object->find("needs_verification");
      out.needs_verification = flag != object->end() && flag->is_boolean() && flag->get<bool>();
    }
    return out;
  }
  // A status under 400 is not yet a sign-in: storeSignIn still fails when the body holds no token.
  return storeSignIn(email, reply.body);
}

PersonalAuthResult PersonalAccount::PersonalVerifyEmail(const std::string& email, const std::string& code) {
  base::Json body = base::Json::object();
  body["code"] = code;
  body["email"] = email;
  // With the empty prefix, a failure without an answer shows the client's text alone, unlike in
  // PersonalLogin.
  PersonalAuthResult out = signInCall("/api/personal/verify", body, email, kVerifyFailed, "");
  out.needs_verification = false;  // only a refused sign-in sends the teacher to the code step
  return out;
}

PersonalAuthResult PersonalAccount::PersonalLogin(const std::string& email, const std::string& password) {
  base::Json body = base::Json::object();
  body["email"] = email;
  body["password"] = password;
  // Every failure that got no answer (refused, unresolvable name, time-out, reset) is marked as
  // a connection failure, so the screen falls back to this PC's password whatever the client said.
  return signInCall("/api/personal/login", body, email, kPersonalLoginFailed, kSyncUnreachablePrefix);
}

PersonalMe PersonalAccount::PersonalFetchMe() {
  PersonalMe out;
  const std::string token = profile_.GetPersonalSession().token;
  // Without a token the query ends here and no request is sent.
  if (token.empty()) {
    out.error = kNoPersonalAccount;
    return out;
  }
  const SyncExchange reply = httpGetJSONSync(http_, deadlineIn(timeouts_.exchange),
                                             endpoints_.personalSyncBaseURL() + "/api/personal/me", token,
                                             timeouts_.exchange);
  if (!reply.error.empty()) {
    out.error = reply.error;
    return out;
  }
  // This must come before refused(), which is also true for 401. Other refusals, such as 500,
  // leave the session in place.
  if (reply.status == 401) {
    PersonalLogout();
    out.error = kPersonalSessionExpired;
    return out;
  }
  if (refused(reply)) {
    out.error = parseErrorBody(reply.body, kFetchMeFailed);
    return out;
  }
  const auto record = replyObject(reply.body);
  if (!record) {
    out.error = kPersonalReplyUnreadable;
    return out;
  }
  out.account = readAccount(*record);
  // The session is read again so that its token is carried over while e-mail and name are replaced
  // from the record.
  PersonalSession session = profile_.GetPersonalSession();
  session.email = out.account.email;
  session.name = out.account.name;
  try {
    profile_.SavePersonalSession(session);
  } catch (const std::exception&) {
    // The record was read; a session left with its older name is not worth a failed query.
  }
  out.success = true;
  return out;
}

// Saving an empty session is the whole logout: the server is not told, and the local records and
// stored profile are not touched here.
void PersonalAccount::PersonalLogout() { profile_.SavePersonalSession({}); }

}  // namespace kestrowan::session
