#pragma once
// For tests: the AI engine wired to a temporary secure store, a fake local model server, a fake
// school server and recording stand-ins for the session and the event sink.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_services.h"
#include "base/http_client.h"
#include "core/app_mode.h"
#include "core/app_settings.h"
#include "core/app_state.h"
#include "core/event_sink.h"
#include "core/secure_store.h"
#include "core/test_profile.h"
#include "core/test_stores.h"
#include "tests/fakes/fake_model_server.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::ai::test_support {

// Keeps events in arrival order. A worker may emit while the test thread waits, counts or copies.
class RecordingEvents : public core::EventSink {
 public:
  void emit(const std::string& name, const base::Json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload);
    }
    // Notifying after the lock is released spares the woken thread from blocking on a mutex that
    // is still held.
    changed_.notify_all();
  }
  // Until `n` events of that name have arrived; false when the time limit passes first.
  bool waitFor(const std::string& name, size_t n = 1,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const {
    std::unique_lock lock(mu_);
    // The condition is checked before sleeping and counts the whole list, so events that arrived
    // before the call are included. With n = 2, one earlier event and one new one are enough.
    return changed_.wait_for(lock, limit, [&] {
      size_t seen = 0;
      for (const auto& e : events_) seen += e.first == name ? 1 : 0;
      return seen >= n;
    });
  }
  // Earlier events no longer count in waitFor() or count() after this, which lets a test wait for
  // a fresh one with n = 1.
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }
  // Returns a copy, so the caller can walk it without the lock while more events arrive.
  std::vector<std::pair<std::string, base::Json>> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  size_t count(const std::string& name) const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (const auto& e : events_) n += e.first == name ? 1 : 0;
    return n;
  }

 private:
  // Mutable because the const readers have to lock it.
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, base::Json>> events_;
};

// Holds a fake reply until the test opens it; a time limit keeps a failing test from hanging.
class Gate {
 public:
  // The gate stays open for good, so a wait() that begins later returns at once.
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Returns false when the limit passes with the gate still shut.
  bool wait(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Answers with whatever the test puts in the public fields. While workers run, sync_base and token
// must be written with mu held; online can be set directly.
class FakeAiPeers : public AiPeers {
 public:
  bool isOnline() override {
    ++online_checks;
    return online.load();
  }
  std::string personalSyncBase() override {
    std::lock_guard lock(mu);
    return sync_base;
  }
  std::string personalToken() override {
    std::lock_guard lock(mu);
    return token;
  }

  std::atomic<bool> online{true};
  std::atomic<int> online_checks{0};
  std::mutex mu;
  std::string sync_base;
  std::string token;
};

// The month the fixture's clock starts with, so results do not depend on the day the tests run.
inline constexpr const char* kFixedMonth = "2025-03";

// The engine against fakes; short time-outs keep failures quick.
class AiFixture : public core::test_support::TempProfile {
 protected:
  // The store and addresses are set before rebuild() creates the engine. No encryption key is
  // published, so a test that saves to the AI log must publish one first.
  AiFixture() {
    secure_.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(root() / "secure_local.db")));
    state_.setApiBase(school_.baseUrl());
    state_.setModeAndBase(core::kModeSchool, school_.baseUrl());
    rebuild();
  }

  AiOptions options() {
    AiOptions o;
    o.local_server_base = models_.baseUrl();
    o.blocking_timeout = std::chrono::milliseconds(3000);
    o.proofread_timeout = std::chrono::milliseconds(3000);
    o.tags_timeout = std::chrono::milliseconds(1000);
    o.reach_timeout = std::chrono::milliseconds(1000);
    // The lambda reads month_ on each call under the lock, which is why setMonth() works without a
    // rebuild.
    o.month_clock = [this] {
      std::lock_guard lock(month_mu_);
      return month_;
    };
    o.stream = stream_options_;
    return o;
  }

  void rebuild() {
    // The old engine is destroyed before the new one is built; assigning directly would keep both
    // alive on the same fakes for a moment.
    ai_.reset();
    ai_ = std::make_unique<AiServices>(AiDeps{state_, mode_, settings_, secure_, events_, http_, peers_}, options());
  }

  void setMonth(std::string month) {
    std::lock_guard lock(month_mu_);
    month_ = std::move(month);
  }

  // The counter supplies both the id and the student number, so the first student is "st1" with
  // number 1. Grade 3 and class 2 are the same for everyone.
  void addStudent(const std::string& name, bool active = true) {
    const std::string id = "st" + std::to_string(++student_ids_);
    secure_.store()->with([&](core::Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, is_active) VALUES (?, ?, ?, 3, 2, ?)",
             id, student_ids_, name, active ? 1 : 0);
    });
  }

  // The school server's proxy answers every request with this reply.
  void proxyAnswers(fakes::FakeReply reply) { school_.route("POST", "/api/ai/proxy/chat", std::move(reply)); }
  // Wraps the text as message.content, the shape of a complete chat reply.
  static fakes::FakeReply proxyText(const std::string& text) {
    fakes::FakeReply r;
    r.body = base::dumpJson(base::Json{{"message", {{"role", "assistant"}, {"content", text}}}});
    return r;
  }
  // Filters by path, so other calls to the school server do not disturb a test's count of proxy
  // requests.
  std::vector<fakes::RecordedRequest> proxyRequests() const {
    std::vector<fakes::RecordedRequest> out;
    for (auto& r : school_.requests()) {
      if (r.path == "/api/ai/proxy/chat") out.push_back(r);
    }
    return out;
  }

  fakes::FakeModelServer models_;
  fakes::FakePeer school_;
  core::SecureStore secure_;
  core::AppSettings settings_{secure_};
  core::AppState state_;
  core::AppMode mode_{state_, settings_, [] { return std::string(); }};
  RecordingEvents events_;
  base::HttpClient http_;
  FakeAiPeers peers_;
  StreamOptions stream_options_;
  // Declared after the state, HTTP client, events and peers it refers to, so it is destroyed
  // before them.
  std::unique_ptr<AiServices> ai_;

 private:
  std::mutex month_mu_;
  std::string month_ = kFixedMonth;
  int student_ids_ = 0;
};

}  // namespace kestrowan::ai::test_support
