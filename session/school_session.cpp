/*
 * Keeps the school server connection details in AppState and answers questions about them: where
 * the server is, whether it can be reached, who is signed in and under which school code. Setting
 * a token starts a background lookup that fills in the school code if none is known. In personal
 * mode the code is built from the personal account instead, and the stored one serves as the
 * fallback.
 */
#include "session/school_session.h"

#include "base/json.h"
#include "session/json_readers.h"
#include "session/password_hash.h"
#include "session/request_address.h"

namespace kestrowan::session {

SchoolSession::SchoolSession(core::AppState& state, core::EventSink& events, base::HttpClient& http,
                             core::AppMode& mode, const PersonalAccountView& personal, const OfflineLoginCache& cache,
                             base::BackgroundTasks& tasks, SchoolSessionTimeouts timeouts)
    : state_(state),
      events_(events),
      http_(http),
      mode_(mode),
      personal_(personal),
      cache_(cache),
      tasks_(tasks),
      timeouts_(timeouts) {}

std::string SchoolSession::GetAPIBase() { return state_.apiBase(); }

void SchoolSession::SetAPIBase(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The base is stored before the event goes out, so a listener that reads it back gets the new
  // address.
  state_.setApiBase(std::move(base));
  // The sink drops the event while start-up has not stored the window context yet.
  events_.emit(kApiBaseChangedEvent, state_.apiBase());
}

std::string SchoolSession::GetToken() { return state_.authToken(); }

void SchoolSession::SetToken(const std::string& token) {
  state_.setAuthToken(token);
  // The lookup waits on the network, so it runs as a background task and SetToken returns at once.
  // The task holds this object's address, so the tasks must finish before the session is
  // destroyed.
  tasks_.start([this] { loadSchoolCodeIfNeeded(); });
}

bool SchoolSession::IsLoggedIn() { return !state_.authToken().empty(); }

// Only the token is cleared; the school code stays in the state.
void SchoolSession::Logout() { state_.setAuthToken(""); }

bool SchoolSession::CheckConnection() { return checkConnectionAt(state_.apiBase()); }

bool SchoolSession::checkConnectionAt(const std::string& base) {
  base::HttpRequest request;
  request.method = "GET";
  request.url = base + "/health";
  request.timeout = timeouts_.health;
  const base::HttpResponse response = sendRequest(http_, request);
  return response.ok() && response.status == 200;
}

bool SchoolSession::isOnline() {
  base::HttpRequest request;
  request.method = "HEAD";
  request.url = state_.apiBase() + "/health";
  request.timeout = timeouts_.online;
  const base::HttpResponse response = sendRequest(http_, request);
  return response.ok() && response.status > 0 && response.status < 500;
}

void SchoolSession::loadSchoolCodeIfNeeded() {
  const std::string token = state_.authToken();
  const std::string known_code = state_.schoolCode();
  const std::string base = state_.apiBase();
  // A known code is kept even when the token is new, so a second SetToken sends no request.
  if (token.empty() || !known_code.empty()) return;

  base::HttpRequest request;
  request.method = "GET";
  request.url = base + "/api/auth/me";
  request.headers = {{"Authorization", "Bearer " + token}};
  request.timeout = timeouts_.me;
  const base::HttpResponse response = sendRequest(http_, request);
  // This and the later early returns leave the stored code as it was.
  if (!response.ok() || response.status != 200) return;
  const auto body = base::parseJson(response.body);
  if (!body || !body->is_object()) return;
  const base::Json* school = getMapValue(&*body, "school");
  if (school == nullptr) return;
  const auto code = school->find("code");
  if (code == school->end() || !code->is_string()) return;
  state_.setSchoolCode(code->get<std::string>());
}

std::string SchoolSession::GetSchoolCode() {
  if (mode_.IsPersonalMode()) {
    const std::string token = personal_.personalSessionToken();
    if (!token.empty()) {
      const auto dot = token.find('.');
      // A token without a dot would travel whole inside the school code (feedback, PIN-status
      // addresses); its digest stands in for it then.
      const std::string account = dot == std::string::npos ? hashDeterministic(token) : token.substr(0, dot);
      const std::string profile_code = personal_.personalProfileWithSecret().school_code;
      if (!profile_code.empty()) return profile_code + "_" + account;
      return "personal_user_" + account;
    }
  }
  // Reached in school mode, and in personal mode while there is no personal token.
  return state_.schoolCode();
}

std::string SchoolSession::GetSchoolName() { return cache_.anySchoolName(); }

void SchoolSession::installSignIn(const std::string& token, const std::string& school_code) {
  if (school_code.empty()) {
    state_.setAuthToken(token);
  } else {
    // Token and code are handed over in one call here.
    state_.setSignIn(token, school_code);
  }
}

}  // namespace kestrowan::session
