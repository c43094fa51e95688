/*
 * Posts a sign-up to the school server and, when no answer comes back, queues it encrypted and
 * signs the teacher in locally with an offline token. An answered sign-up ends in
 * RegisterWithEmail, which installs the server's token or returns the server's error. An
 * unanswered one goes to registerOffline, which first checks that the machine holds no account or
 * records, then queues, then claims the account, installs the sign-in and caches it. That order
 * matters: a refused or unqueued sign-up returns before the current sign-in is touched.
 */
#include "session/registration.h"

#include "base/utf8_text.h"
#include "core/crypto.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "session/json_readers.h"
#include "session/personal_settings.h"
#include "session/queued_payload.h"
#include "session/request_address.h"
#include "session/text_case.h"

namespace kestrowan::session {
namespace {

// Tables that hold a teacher's records or writes still waiting for the server. A teacher who
// signed up online has no cached sign-in until the next online sign-in, yet may already keep a
// roster here; an offline sign-up beside any of these would open them to the new account.
constexpr const char* kTeacherRecordTables[] = {
    "local_students",         "local_students_backup",   "local_attendance",      "local_counseling",
    "local_opinions",         "local_opinion_histories", "local_curriculum",      "local_todos",
    "local_subject_results",  "local_subject_templates", "local_derezor_classes", "local_derezor_assets",
    "velmora_drafts",         "local_velmora_drafts_v2", "local_offline_actions", "offline_registrations",
};

// Whether any of those tables has a row; a table that cannot be read counts as holding one.
bool storeHoldsTeacherRecords(core::Store& store) {
  return store.with([](core::Connection& c) {
    for (const char* table : kTeacherRecordTables) {
      try {
        // A table name cannot be a bound parameter, so it is joined in from the constant list
        // above. One row is enough, hence LIMIT 1.
        auto stmt = c.prepare(std::string("SELECT 1 FROM ") + table + " LIMIT 1");
        if (stmt.step()) return true;
      } catch (const std::exception&) {
        // Caught per table inside the loop, so one unreadable table settles the answer as "holds
        // records" instead of being skipped.
        return true;
      }
    }
    return false;
  });
}

}  // namespace

// Keeps references to its collaborators, which must outlive this object; the timeout is the one
// value copied.
Registration::Registration(core::AppState& state, base::HttpClient& http, const core::SecureStore& secure,
                           const core::AppSettings& settings, SchoolSession& session, const OfflineLoginCache& cache,
                           AccountClaim& accounts, std::chrono::milliseconds register_timeout)
    : state_(state),
      http_(http),
      secure_(secure),
      settings_(settings),
      session_(session),
      cache_(cache),
      accounts_(accounts),
      register_timeout_(register_timeout) {}

LoginResult Registration::RegisterWithEmail(const std::string& schoolCode, const std::string& schoolName,
                                            const std::string& name, const std::string& email,
                                            const std::string& phone, const std::string& password,
                                            const std::string& role, const std::string& classPhone,
                                            const std::string& department, const std::string& taskName,
                                            const std::string& position, int grade, int classNum) {
  const std::string login_id = lowerText(base::trimSpace(email));

  // Every key, empty ones included, in alphabetical order.
  base::Json body = base::Json::object();
  body["class_num"] = classNum;
  body["class_phone"] = classPhone;
  body["department"] = department;
  body["email"] = login_id;
  body["grade"] = grade;
  body["login_id"] = login_id;
  body["name"] = name;
  body["password"] = password;
  body["phone"] = phone;
  body["position"] = position;
  body["role"] = role;
  body["school_code"] = schoolCode;
  body["school_name"] = schoolName;
  body["task_name"] = taskName;

  const base::HttpResponse response = sendRequest(
      http_, jsonPost(state_.apiBase() + "/api/auth/register", base::dumpJson(body), register_timeout_));
  // Reached when the request got no answer. A 409 or 500 is still an answer and is handled further
  // down, so a sign-up the server has refused is not queued for another try.
  if (!response.ok()) {
    RegisterRequest req;
    req.school_code = schoolCode;
    req.school_name = schoolName;
    req.name = name;
    req.login_id = login_id;
    req.phone = phone;
    req.email = login_id;
    req.password = password;
    req.role = role;
    req.class_phone = classPhone;
    req.department = department;
    req.task_name = taskName;
    req.position = position;
    req.grade = grade;
    req.class_num = classNum;
    return registerOffline(req);
  }

  // Only 201 counts as accepted; another status, 200 included, ends as a failed result below.
  if (response.status == 201) {
    ParsedLogin parsed = parseLoginResponse(response.body);
    if (!parsed.ok()) return failedLogin(parsed.error);
    // The account is named by the e-mail, or by the phone when no e-mail was given, the same
    // choice registerOffline makes. A malformed reply has already returned, so it neither claims
    // the account nor replaces the token.
    accounts_.claimSchoolAccount(parsed.result, firstNonEmpty({login_id, phone}));
    session_.installSignIn(parsed.result.token, parsed.school_code);
    return parsed.result;
  }
  const auto reply = base::parseJson(response.body);
  // The presence of "error" decides, not its type: {"error":12} gives a failed result with an
  // empty text, while a body without the key falls through to kSignupFailed.
  if (reply && reply->is_object() && reply->contains("error")) return failedLogin(getStringValue(&*reply, "error"));
  return failedLogin(kSignupFailed);
}

// The empty e-mail leaves login_id empty too, so the phone becomes the account name.
LoginResult Registration::Register(const std::string& schoolCode, const std::string& schoolName,
                                   const std::string& name, const std::string& phone, const std::string& password,
                                   const std::string& role, const std::string& classPhone,
                                   const std::string& department, const std::string& taskName,
                                   const std::string& position, int grade, int classNum) {
  return RegisterWithEmail(schoolCode, schoolName, name, "", phone, password, role, classPhone, department, taskName,
                           position, grade, classNum);
}

bool Registration::machineHoldsAnAccount() const {
  // The profile setting is tested for presence without decrypting it, so one that could no longer
  // be read still counts as an account.
  if (cache_.holdsAnySignIn() || !settings_.getAppSetting(kPersonalProfileKey).empty()) return true;
  const auto store = secure_.store();
  // Without a store there are no rows to look for, and the answer rests on the two checks above.
  if (store == nullptr) return false;
  try {
    return storeHoldsTeacherRecords(*store);
  } catch (const std::exception&) {
    return true;
  }
}

LoginResult Registration::registerOffline(const RegisterRequest& req) {
  // Without an open local database the check is skipped, so the caller gets the queue's own "not
  // initialised" error rather than a refusal that speaks of another account.
  if (secure_.get() && machineHoldsAnAccount()) return failedLogin(kOfflineSignupRefused);
  try {
    // Queued before anything else changes: when this throws, no account is claimed, no token
    // installed and no password cached.
    QueueOfflineRegistration(req);
  } catch (const std::exception& e) {
    return failedLogin(std::string(kOfflineQueueFailedPrefix) + e.what());
  }

  const std::string account = firstNonEmpty({req.login_id, req.phone});
  LoginResult result;
  result.success = true;
  result.is_offline = true;
  result.token = "offline_token_signup_" + account;
  result.user_id = "offline_user_" + account;
  result.user_name = req.name;
  result.user_role = req.role;
  result.school_name = req.school_name;
  result.school_code = req.school_code;
  result.department = req.department;
  result.task_name = req.task_name;
  result.position = req.position;
  result.class_phone = req.class_phone;
  result.grade = req.grade;
  result.class_num = req.class_num;

  accounts_.claimSchoolAccount(result, account);
  // Installed before caching, so the cached row carries the new account's school code.
  state_.setSignIn(result.token, req.school_code);
  // Cached under the same account string with the typed password, so a later Login with both works
  // while the server is still away.
  cache_.saveOfflineLogin(account, req.password, base::dumpJson(base::Json(result)), req.school_code);
  return result;
}

void Registration::QueueOfflineRegistration(const RegisterRequest& req) {
  // Throws when the local database is not open; the handle supplies both the cipher and the store
  // used below.
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  const std::string payload = base::dumpJson(base::Json(req));
  // Encrypted before the store is entered and outside the try, so a cipher failure writes no row
  // and keeps its own text instead of passing through storeFailureText.
  const std::string encrypted = encryptQueuedPayload(*handle.crypto, payload);
  try {
    handle.store->with(
        [&](core::Connection& c) { c.exec("INSERT INTO offline_registrations (payload_json) VALUES (?)", encrypted); });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::session
