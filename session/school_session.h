#pragma once
// What every request to the school server needs, kept in memory under stateMu: the base
// address, the bearer token and the school code; the two reachability tests; and the school
// code and name other parts show or send.
#include <chrono>
#include <string>

#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_state.h"
#include "core/event_sink.h"
#include "base/background_tasks.h"
#include "session/offline_login_cache.h"
#include "session/personal_account_view.h"

namespace kestrowan::session {

inline constexpr char kApiBaseChangedEvent[] = "api-base-changed";

struct SchoolSessionTimeouts {
  std::chrono::milliseconds health{2000};  // CheckConnection
  std::chrono::milliseconds online{3000};  // isOnline
  std::chrono::milliseconds me{3000};      // the school-code lookup
};

class SchoolSession {
 public:
  SchoolSession(core::AppState& state, core::EventSink& events, base::HttpClient& http, core::AppMode& mode,
                const PersonalAccountView& personal, const OfflineLoginCache& cache, base::BackgroundTasks& tasks,
                SchoolSessionTimeouts timeouts = {});

  // Bound operations.
  std::string GetAPIBase();
  void SetAPIBase(const std::string& url);
  std::string GetToken();
  void SetToken(const std::string& token);
  bool IsLoggedIn();
  void Logout();
  bool CheckConnection();
  std::string GetSchoolCode();
  std::string GetSchoolName();

  // The health check against a given base (the replay loop passes the base it read).
  bool checkConnectionAt(const std::string& base);
  // HEAD /health: any reply below 500 counts as online (the AI side's test).
  bool isOnline();
  // Asks /api/auth/me for the school code when a token is set and no code is known yet.
  void loadSchoolCodeIfNeeded();

  // Installs a successful sign-in: the token, and the school code when it is not empty (an
  // empty one leaves the previous code in place).
  void installSignIn(const std::string& token, const std::string& school_code);

 private:
  core::AppState& state_;
  core::EventSink& events_;
  base::HttpClient& http_;
  core::AppMode& mode_;
  const PersonalAccountView& personal_;
  const OfflineLoginCache& cache_;
  base::BackgroundTasks& tasks_;
  SchoolSessionTimeouts timeouts_;
};

}  // namespace kestrowan::session
