#pragma once
// The write queue for the school server (`local_offline_actions`) and its replay, which first
// sends the sign-ups kept while the server could not be reached (`offline_registrations`) and
// then the queued requests in the order they were made. One replay runs at a time.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_state.h"
#include "core/secure_store.h"
#include "base/background_tasks.h"
#include "session/school_session.h"

namespace kestrowan::session {

inline constexpr char kInvalidQueuedMethod[] = "invalid queued request method";
inline constexpr char kInvalidQueuedPath[] = "invalid queued request path";

struct OfflineQueueOptions {
  std::chrono::milliseconds action_timeout{10000};
  // Replayed sign-ups carry no deadline of their own in the protocol; bounded like the writes.
  std::chrono::milliseconds signup_timeout{10000};
  // Where the replay's lines go: plain console prints, not the log ring.
  std::function<void(std::string_view)> print;
  // Told when an account change starts waiting for a replay under way; tests wait on it.
  std::function<void()> replay_awaited;
};

class OfflineQueue {
 public:
  OfflineQueue(core::AppState& state, const core::SecureStore& secure, core::AppMode& mode, base::HttpClient& http,
               SchoolSession& session, base::BackgroundTasks& tasks, OfflineQueueOptions options = {});

  // Bound; core::OpError on failure. Queues one request (body stored encrypted) and starts the
  // replay trigger. Nothing is queued in personal mode.
  void QueueOfflineAction(const std::string& method, const std::string& targetURL, const std::string& payload);
  // Bound. One replay run; a run that finds another under way prints its skip line and ends.
  void SyncOfflineData();
  // Bound. Queued requests whose path concerns the roster.
  int GetQueueLength();
  // Bound; core::OpError on failure. Removes the queued roster requests only.
  void ClearUserQueue();

  // Gives the oldest waiting request with this method and path whose body `matches` accepts the
  // new body `payload` (stored encrypted); false when none waits. Waits for a replay under way,
  // so a request is either rewritten before it is sent or found already gone.
  // core::OpError on a store or encryption failure.
  bool replaceQueuedAction(const std::string& method, const std::string& targetURL,
                           const std::function<bool(const std::string& payload)>& matches, const std::string& payload);
  // Removes the oldest waiting action with this method and address whose body `matches` accepts;
  // false when none waits. Waits for a replay under way, as the rewrite does.
  bool dropQueuedAction(const std::string& method, const std::string& targetURL,
                        const std::function<bool(const std::string& payload)>& matches);

  // Waits for a replay under way and keeps the next one from starting while held: an account
  // change must not meet a replay that still holds the earlier account's requests.
  std::unique_lock<std::mutex> holdReplay() {
    std::unique_lock lock(syncMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (options_.replay_awaited) options_.replay_awaited();
      lock.lock();
    }
    return lock;
  }

  // The trigger after a queued change: replays when a base is set and the server answers.
  void replayIfServerAnswers();

 private:
  void replayRegistrations(const core::SecureStore::Handle& handle);
  void replayActions(const core::SecureStore::Handle& handle);
  void print(const std::string& line) const;

  core::AppState& state_;
  const core::SecureStore& secure_;
  core::AppMode& mode_;
  base::HttpClient& http_;
  SchoolSession& session_;
  base::BackgroundTasks& tasks_;
  OfflineQueueOptions options_;
  // The one replay lock of the process (there is one queue per process); only ever try-locked.
  std::mutex syncMutex_;
};

}  // namespace kestrowan::session
