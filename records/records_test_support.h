/*
 * Gives tests a fixture whose store and key are ready before the test body runs, and a queue that
 * stands in for the real one. The queue keeps two lists: one of everything queued, one of what
 * still waits, and only the second follows replacing, dropping and replaying. The fixture's
 * helpers write and read rows with direct SQL, so tests can compare the tables with what an
 * operation should have left.
 */
#pragma once
// For tests of this folder: a temporary profile with a keyed store, a recording write queue and
// readers of the rows the operations leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/activity_log.h"
#include "core/op_error.h"
#include "core/secure_store.h"
#include "core/test_profile.h"
#include "core/test_stores.h"
#include "records/roster_write_queue.h"

namespace kestrowan::records::test_support {

// Compares all three fields, so an expected write must match its body byte for byte.
struct QueuedWrite {
  std::string method;
  std::string path;
  std::string body;
  bool operator==(const QueuedWrite&) const = default;
};

// Lets GoogleTest print a write in readable form when a comparison fails.
inline std::ostream& operator<<(std::ostream& os, const QueuedWrite& w) {
  return os << w.method << " " << w.path << " " << w.body;
}

// Records what is queued; `replayAll` stands for the school server taking every queued write.
class FakeRosterWriteQueue : public RosterWriteQueue {
 public:
  // The failure is thrown before either list changes, so a write that failed to queue appears in
  // neither.
  void queueWrite(const std::string& method, const std::string& path, const std::string& body) override {
    std::lock_guard lock(mu_);
    if (fail_) throw std::runtime_error("queue unavailable");
    writes_.push_back({method, path, body});
    waiting_.push_back({method, path, body});
  }
  // Changes the first waiting write that matches and leaves the history alone: writes() still
  // shows the body as first queued. False means that nothing matched, which the roster takes as an
  // add that has gone out.
  bool replaceQueuedWrite(const std::string& method, const std::string& path,
                          const std::function<bool(const std::string&)>& matches, const std::string& body) override {
    std::lock_guard lock(mu_);
    if (fail_) throw std::runtime_error("queue unavailable");
    for (auto& w : waiting_) {
      if (w.method == method && w.path == path && matches(w.body)) {
        w.body = body;
        return true;
      }
    }
    return false;
  }
  // Removes at most one write, the first match, and only from the waiting list.
  bool dropQueuedWrite(const std::string& method, const std::string& path,
                       const std::function<bool(const std::string&)>& matches) override {
    std::lock_guard lock(mu_);
    if (fail_) throw std::runtime_error("queue unavailable");
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->method == method && it->path == path && matches(it->body)) {
        // The loop must end here, because erasing makes the iterator invalid.
        waiting_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Returns a copy made under the lock, so later queue calls do not change what the test holds.
  std::vector<QueuedWrite> waiting() {
    std::lock_guard lock(mu_);
    return waiting_;
  }
  // Matches the path anywhere and ignores the method, so a DELETE on
  // "/api/core/users/students-by-class?grade=3&class_num=2" counts as well.
  int pendingRosterWrites() override {
    std::lock_guard lock(mu_);
    if (fail_) throw std::runtime_error("queue unavailable");
    int count = 0;
    for (const auto& w : waiting_) count += w.path.find("/api/core/users") != std::string::npos ? 1 : 0;
    return count;
  }

  std::vector<QueuedWrite> writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }
  // Forgets the history too, unlike replayAll, after which writes() still lists everything.
  void clear() {
    std::lock_guard lock(mu_);
    writes_.clear();
    waiting_.clear();
  }
  void replayAll() {
    std::lock_guard lock(mu_);
    waiting_.clear();
  }
  // While set, the four overridden queue operations throw; the test's own readers, clear and
  // replayAll go on working.
  void setFailing(bool fail) {
    std::lock_guard lock(mu_);
    fail_ = fail;
  }

 private:
  // Guards the three fields below; each method takes it once and calls no other method of the
  // class while holding it.
  std::mutex mu_;
  bool fail_ = false;
  std::vector<QueuedWrite> writes_;   // everything ever queued, in order
  std::vector<QueuedWrite> waiting_;  // not yet taken by the server
};

// One row of the activity log, without its id, so tests can compare entries by content alone.
struct ActivityEntry {
  std::string action;
  std::string resource_type;
  std::string resource_id;
  std::string detail;
  bool operator==(const ActivityEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ActivityEntry& e) {
  return os << e.action << "|" << e.resource_type << "|" << e.resource_id << "|" << e.detail;
}

// The constructor publishes the key and then the store, so operations built on secure_ find both.
class RecordsTest : public core::test_support::TempProfile {
 protected:
  RecordsTest() {
    // A fixed key of 32 characters; a Crypto made without one is how tests get a store that cannot
    // seal.
    secure_.publishCrypto(std::make_shared<const core::Crypto>(std::string(32, 'k')));
    store_ = core::test_support::openWithSchema(root() / "appdata" / "Kestrowan" / "secure_local.db");
    secure_.publishStore(store_);
  }

  // The text of the returned error (core::OpError) the call fails with; "" when it succeeds.
  static std::string errorOf(const std::function<void()>& call) {
    // Only OpError is turned into text. Another exception leaves the helper, so it cannot pass for
    // a returned error.
    try {
      call();
    } catch (const core::OpError& e) {
      return e.what();
    }
    return "";
  }

  core::Store& store() { return *store_; }
  const core::Crypto& crypto() { return *secure_.crypto(); }

  // A row written the way the server lists and the older versions leave it.
  void putStudent(const std::string& id, int grade, int class_num, int number, const std::string& name = "학생",
                  const std::optional<std::string>& consent_code = std::nullopt) {
    // Gender and phones are stored as empty, unsealed text. A consent code is sealed, and without
    // one the column is NULL, not sealed empty text.
    store_->with([&](core::Connection& c) {
      c.exec(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2, parent_consent_code) VALUES (?, ?, ?, ?, ?, '', '', '', ?)",
          id, number, name, grade, class_num,
          consent_code ? std::optional<std::string>(crypto().encryptLocalPhone(*consent_code)) : std::nullopt);
    });
  }

  // "id:grade-class-number" of every student, in id order.
  std::vector<std::string> seats() {
    // Grade 3, class 2, number 14 of student s1 reads as "s1:3-2-14".
    return store_->with([](core::Connection& c) {
      std::vector<std::string> out;
      core::Statement stmt =
          c.prepare("SELECT id, grade, class_num, student_number FROM local_students ORDER BY id");
      while (stmt.step()) {
        out.push_back(stmt.text(0) + ":" + std::to_string(stmt.integer(1)) + "-" + std::to_string(stmt.integer(2)) +
                      "-" + std::to_string(stmt.integer(3)));
      }
      return out;
    });
  }

  // The stored column as it is in the table.
  std::optional<std::string> rawColumn(const std::string& id, const std::string& column) {
    // Gives nullopt both for an unknown id and for a NULL column, so it cannot tell the two apart.
    return store_->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT " + column + " FROM local_students WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? stmt.optText(0) : std::nullopt;
    });
  }

  // A missing row and a NULL code are both passed to decryption as empty text.
  std::string consentCode(const std::string& id) { return crypto().decryptLocalPhone(rawColumn(id, "parent_consent_code").value_or("")); }

  // Entries come in the order of the log's ids, so tests can compare the whole list.
  std::vector<ActivityEntry> activity() {
    return store_->with([](core::Connection& c) {
      std::vector<ActivityEntry> out;
      core::Statement stmt =
          c.prepare("SELECT action, resource_type, resource_id, detail FROM local_activity_log ORDER BY id");
      while (stmt.step()) out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)});
      return out;
    });
  }

  int64_t rows(const std::string& table) { return core::test_support::countRows(*store_, table); }

  // Must stay above activity_log_, which is built from it before the constructor body publishes
  // the key and store.
  core::SecureStore secure_;
  std::shared_ptr<core::Store> store_;
  core::ActivityLog activity_log_{secure_};
  FakeRosterWriteQueue queue_;
};

}  // namespace kestrowan::records::test_support
