#pragma once
// The accounts-and-session services, built in dependency order from what the application
// object owns. The endpoint list comes from outside because the application mode, which these
// services read, needs its sync address first.
#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/app_state.h"
#include "core/event_sink.h"
#include "core/secure_store.h"
#include "base/background_tasks.h"
#include "session/account_claim.h"
#include "session/endpoints.h"
#include "session/login.h"
#include "session/offline_login_cache.h"
#include "session/offline_queue.h"
#include "session/password_reset.h"
#include "session/personal_account.h"
#include "session/personal_profile.h"
#include "session/personal_account_view.h"
#include "session/registration.h"
#include "session/school_session.h"
#include "session/school_search.h"
#include "session/student_pin.h"

namespace kestrowan::session {

// The time-outs and the bcrypt cost; the defaults are the program's, tests pass shorter ones.
struct SessionOptions {
  int bcrypt_cost = kBcryptCost;
  SchoolSessionTimeouts school;
  std::chrono::milliseconds login{3000};
  std::chrono::milliseconds signup{3000};
  std::chrono::milliseconds password_reset{5000};
  OfflineQueueOptions queue;
  PersonalAccountTimeouts personal;
};

class SessionServices {
 public:
  SessionServices(core::AppState& state, core::EventSink& events, base::HttpClient& http,
                  const core::SecureStore& secure, const core::AppSettings& settings, core::AppMode& mode,
                  Endpoints& endpoints, core::LocalDataOwner& owner, const SessionOptions& options = {})
      : endpoints(endpoints),
        personal(settings, secure),
        cache(secure, options.bcrypt_cost),
        school(state, events, http, mode, personal, cache, tasks, options.school),
        queue(state, secure, mode, http, school, tasks, options.queue),
        accounts(owner, queue),
        login(state, http, mode, school, cache, personal, accounts, options.login),
        registration(state, http, secure, settings, school, cache, accounts, options.signup),
        password_reset(state, http, options.password_reset),
        personal_profile(settings, secure, accounts, options.bcrypt_cost),
        personal_account(http, endpoints, personal_profile, accounts, options.personal),
        pins(state, http, [&endpoints] { return endpoints.ResolvedSyncURL(); }),
        schools(http) {}
  // Background work uses the services below, so it ends before they go.
  ~SessionServices() { tasks.waitIdle(); }
  SessionServices(const SessionServices&) = delete;
  SessionServices& operator=(const SessionServices&) = delete;

  base::BackgroundTasks tasks;
  Endpoints& endpoints;
  StoredPersonalAccount personal;
  OfflineLoginCache cache;
  SchoolSession school;
  OfflineQueue queue;
  AccountClaim accounts;
  SchoolLogin login;
  Registration registration;
  PasswordReset password_reset;
  PersonalProfileStore personal_profile;
  PersonalAccount personal_account;
  StudentPins pins;
  SchoolSearch schools;
};

}  // namespace kestrowan::session
