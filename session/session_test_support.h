/*
 * Runs the session services in tests against a temporary profile directory. The fixture builds its
 * options in steps (short defaults, a console hook, then the test's own adjustment) and passes
 * them to a process object that owns the state, stores and services. A restart destroys that
 * object before making another over the same store path, so stored data carries over while
 * in-memory state begins anew. The console log belongs to the fixture and so spans restarts.
 */
#pragma once
// For tests: one "process" of the session services over a store file with the schema and a
// fixed local key, with short time-outs and a cheap bcrypt cost.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/app_state.h"
#include "core/backup_copy.h"
#include "core/local_data_owner.h"
#include "core/local_wipe.h"
#include "core/secure_paths.h"
#include "core/crypto.h"
#include "core/event_sink.h"
#include "core/secure_store.h"
#include "core/test_profile.h"
#include "core/test_stores.h"
#include "platform/private_dir.h"
#include "platform/scripted_dialogs.h"
#include "platform/window_context.h"
#include "session/session_services.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::session::test_support {

inline const std::string kTestKey(32, 'k');
// 4 is the lowest cost bcrypt accepts, 2^4 = 16 rounds, which keeps tests that hash passwords
// quick.
inline constexpr int kTestBcryptCost = 4;

// The replay's console lines, kept for the test.
class LineLog {
 public:
  void add(std::string_view line) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    // The copy is made under the lock, so a test can walk the result while a service thread is
    // still adding lines.
    std::lock_guard lock(mu_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

struct RecordedEvent {
  std::string name;
  base::Json payload;
};

// Keeps emitted events in call order and ignores the window actions. The mutex guards the events
// alone; dialogs() hands out a plain reference.
class RecordingWindow : public platform::WindowContext {
 public:
  void emitEvent(const std::string& name, const base::Json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({name, payload});
  }
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void quit() override {}
  platform::Dialogs& dialogs() override { return dialogs_; }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<RecordedEvent> events_;
  platform::ScriptedDialogs dialogs_;
};

inline fakes::FakeReply reply(int status, std::string body) {
  fakes::FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// These limits bound how long a test waits on a peer that doesn't answer: 400 ms for the school
// probes, 600 ms for the other requests.
inline SessionOptions fastOptions() {
  SessionOptions o;
  o.bcrypt_cost = kTestBcryptCost;
  o.school.health = std::chrono::milliseconds(400);
  o.school.online = std::chrono::milliseconds(400);
  o.school.me = std::chrono::milliseconds(400);
  o.login = std::chrono::milliseconds(600);
  o.signup = std::chrono::milliseconds(600);
  o.password_reset = std::chrono::milliseconds(600);
  o.queue.action_timeout = std::chrono::milliseconds(600);
  o.queue.signup_timeout = std::chrono::milliseconds(600);
  return o;
}

// Everything one run of the program holds; a second instance on the same file is a restart.
struct SessionProcess {
  explicit SessionProcess(const std::filesystem::path& store_path, bool with_store = true,
                          SessionOptions options = fastOptions())
      : mode(state, settings, [] { return std::string("http://127.0.0.1:1"); }),
        endpoints(settings, http),
        paths(core::makeStorePaths(store_path.parent_path(), platform::homeProgramDir())),
        backup(secure, paths),
        wipe(secure, backup),
        owner(secure, settings, backup, wipe),
        services(state, events, http, secure, settings, mode, endpoints, owner, options) {
    // The body runs after all members are built, so the services are constructed before a key or a
    // store is published. With with_store false the key is still published but no store is, which
    // gives a run whose store never opened.
    secure.publishCrypto(std::make_shared<const core::Crypto>(kTestKey));
    if (with_store) secure.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(store_path)));
  }
  // Background tasks may still use the members, so they must finish here, before member
  // destruction begins.
  ~SessionProcess() { services.tasks.waitIdle(); }

  // Members are built in this order and destroyed in reverse. Later ones hold references to
  // earlier ones, so services must stay last and secure must come before settings.
  core::AppState state;
  core::ContextEventSink events{state};
  base::HttpClient http;
  core::SecureStore secure;
  core::AppSettings settings{secure};
  core::AppMode mode;
  Endpoints endpoints;
  core::StorePaths paths;
  core::BackupCopy backup;
  core::LocalWipe wipe;
  core::LocalDataOwner owner;
  SessionServices services;
};

class SessionTest : public core::test_support::TempProfile {
 protected:
  SessionTest() : store_path_(root() / "appdata" / "Kestrowan" / "secure_local.db") { restart(); }

  // A new run of the program over the same store file.
  void restart(bool with_store = true) {
    // The old process has to go first: its destructor waits for its tasks and it lets go of the
    // store file. Assigning the new one directly would have two runs on the file at once.
    process_.reset();
    SessionOptions options = fastOptions();
    // The hook holds its own share of the log, so printing stays valid for as long as a copy of
    // the options lives.
    options.queue.print = [log = lines_](std::string_view line) { log->add(line); };
    // Runs after the defaults and the print hook, so a test can override either. It is still empty
    // during the restart made by the constructor.
    if (adjust_options_) adjust_options_(options);
    process_ = std::make_unique<SessionProcess>(store_path_, with_store, options);
  }
  // Applied to the options of every later restart.
  void adjustOptions(std::function<void(SessionOptions&)> adjust) { adjust_options_ = std::move(adjust); }
  LineLog& printed() { return *lines_; }

  SessionProcess& proc() { return *process_; }
  // Needs a run that published a store, so don't call it after restart(false).
  core::Store& store() { return *process_->secure.store(); }
  const std::filesystem::path& storePath() const { return store_path_; }

 private:
  std::filesystem::path store_path_;
  std::function<void(SessionOptions&)> adjust_options_;
  std::shared_ptr<LineLog> lines_ = std::make_shared<LineLog>();
  // Declared last, so it is destroyed first, while the log and the base class's temporary
  // directory still exist.
  std::unique_ptr<SessionProcess> process_;
};

}  // namespace kestrowan::session::test_support
