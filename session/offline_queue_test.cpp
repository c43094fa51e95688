/*
 * Replays queued requests against a fake school server and checks which rows remain, which
 * requests arrived and which lines were printed. The fixture sets the API base and a token, then a
 * typical test queues rows with queueQuietly, scripts the replies and calls SyncOfflineData
 * itself. That order matters: queueing also starts a background trigger, which has to end before
 * the routes change. Rows and the request log last for a whole test, so tests that loop over cases
 * clear what they count again. The last test drives the same queue through the sync worker.
 */
#include "session/offline_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/offline_sync_worker.h"
#include "core/op_error.h"
#include "core/returned_error.h"
#include "core/store_failure.h"
#include "core/test_stores.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using core::test_support::returnedError;
using fakes::FakePeer;
using fakes::FakeReply;
using fakes::RecordedRequest;
using test_support::reply;
using test_support::SessionTest;

// The Hangul name is searched for in the stored column, and both the name and the phone number in
// the printed lines.
constexpr char kSecretPayload[] = R"({"name":"홍길동","parent_phone":"010-9999-0000"})";

class OfflineQueueTest : public SessionTest {
 protected:
  OfflineQueueTest() {
    proc().services.school.SetAPIBase(peer_.baseUrl());
    proc().state.setAuthToken("bearer-secret-token");
  }

  OfflineQueue& queue() { return proc().services.queue; }
  // Queues while the server does not answer its health check, so no trigger replays.
  void queueQuietly(const std::string& method, const std::string& path, const std::string& payload = kSecretPayload) {
    queue().QueueOfflineAction(method, path, payload);
    // A trigger still running here could meet the routes the test sets next and replay the row
    // before the test does.
    proc().services.tasks.waitIdle();
  }
  // Ordered by id, which is the order of queueing, so index 0 is the oldest row.
  std::vector<int64_t> queuedIds() {
    return store().with([](core::Connection& c) {
      std::vector<int64_t> ids;
      auto stmt = c.prepare("SELECT id FROM local_offline_actions ORDER BY id");
      while (stmt.step()) ids.push_back(stmt.integer(0));
      return ids;
    });
  }
  std::vector<RecordedRequest> writes() {
    std::vector<RecordedRequest> out;
    for (auto& r : peer_.requests()) {
      // Leaves out the trigger's probes of /health, so counts and indexes cover replayed sign-ups
      // and actions only.
      if (r.path.rfind("/api/", 0) == 0) out.push_back(r);
    }
    return out;
  }
  // From here on the trigger finds the server answering, so queueing a request starts a replay
  // without a call to SyncOfflineData.
  void healthUp() { peer_.route("GET", "/health", reply(200, "ok")); }
  void healthDown() { peer_.route("GET", "/health", reply(503, "")); }

  FakePeer peer_;
};

// A 2xx reply removes the row, and so do 404 and 409, which a repeat would not cure. 401 and 403
// keep it, as do 302, 5xx and a refused connection.
TEST_F(OfflineQueueTest, ReplyStatusDecidesDeleteKeepAndLine) {
  struct Case {
    int status;  // 0: connection refused
    bool deleted;
    std::string last_line;  // after the "Attempting" line
  };
  const std::string id = "Action ID ";
  const Case cases[] = {
      {200, true, "deleted from queue (Success)"},
      {201, true, "deleted from queue (Success)"},
      {204, true, "deleted from queue (Success)"},
      {302, false, "hit Server, Status: 302"},
      {401, false, "retained in queue (Auth Error): {\"error\":\"reply-401\"}"},
      {403, false, "retained in queue (Auth Error): {\"error\":\"reply-403\"}"},
      {404, true, "deleted from queue (Client Error): {\"error\":\"reply-404\"}"},
      {409, true, "deleted from queue (Client Error): {\"error\":\"reply-409\"}"},
      {500, false, "hit Server, Status: 500"},
      {503, false, "hit Server, Status: 503"},
      {0, false, "HTTP Request Failed: "},
  };
  // Started and stopped only to get an address where nothing listens, which makes the connection
  // fail as refused.
  FakePeer dead;
  const std::string dead_base = dead.baseUrl();
  dead.stop();
  for (const Case& c : cases) {
    // A row kept by the case before, such as the 302 one, would be replayed first and shift the
    // lines checked below.
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM local_offline_actions"); });
    queueQuietly("PUT", "/api/core/users/s1");
    const int64_t row = queuedIds().at(0);
    peer_.route("PUT", "/api/core/users/s1", reply(c.status, "{\"error\":\"reply-" + std::to_string(c.status) + "\"}"));
    // For status 0 the base points at the stopped peer, so the route set above is not reached.
    proc().services.school.SetAPIBase(c.status == 0 ? dead_base : peer_.baseUrl());
    printed().clear();

    queue().SyncOfflineData();

    const std::string tag = "[SyncOfflineData] ";
    const std::string address = (c.status == 0 ? dead_base : peer_.baseUrl()) + "/api/core/users/s1";
    const auto lines = printed().lines();
    ASSERT_GE(lines.size(), 2u) << c.status;
    EXPECT_EQ(lines[0], tag + "Attempting sync for Action ID " + std::to_string(row) + ": PUT " + address);
    if (c.status == 0) {
      ASSERT_EQ(lines.size(), 2u);
      // Compared by prefix, because the rest of the line is the transport's own error text.
      EXPECT_EQ(lines[1].rfind(tag + id + std::to_string(row) + " " + c.last_line, 0), 0u) << lines[1];
      EXPECT_NE(lines[1].find("connection refused"), std::string::npos) << lines[1];
    } else {
      EXPECT_EQ(lines[1], tag + id + std::to_string(row) + " hit Server, Status: " + std::to_string(c.status));
      EXPECT_EQ(lines.back(), tag + id + std::to_string(row) + " " + c.last_line) << c.status;
      // A last_line that starts with "hit Server" is the status line itself: 500 ends after two
      // lines, while 404 adds a third line with its outcome.
      const bool more_line = c.last_line.rfind("hit Server", 0) != 0;
      EXPECT_EQ(lines.size(), more_line ? 3u : 2u) << c.status;
    }
    EXPECT_EQ(queuedIds().empty(), c.deleted) << c.status;
  }
}

TEST_F(OfflineQueueTest, RequestCarriesBodyTokenAndJsonType) {
  queueQuietly("DELETE", "/api/core/users/students-by-class?grade=3&class_num=2", "");
  queueQuietly("POST", "/api/core/users/add-student");
  peer_.routePrefix("DELETE", "/api/", [](const RecordedRequest&) { return reply(200, "{}"); });
  peer_.routePrefix("POST", "/api/", [](const RecordedRequest&) { return reply(201, "{}"); });
  // Emptied after queueing: the header checked below then shows that the token is read at replay
  // and not stored with the row. With no token the header is still sent, as the bare word
  // "Bearer".
  proc().state.setAuthToken("");
  queue().SyncOfflineData();
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].query, "grade=3&class_num=2");
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer");
  EXPECT_EQ(sent[1].body, kSecretPayload);
  EXPECT_TRUE(queuedIds().empty());
}

TEST_F(OfflineQueueTest, PayloadIsStoredEncryptedAndNeverPrinted) {
  queueQuietly("POST", "/api/core/users/add-student");
  store().with([](core::Connection& c) {
    auto stmt = c.prepare("SELECT method, url, payload_json FROM local_offline_actions");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.text(0), "POST");
    EXPECT_EQ(stmt.text(1), "/api/core/users/add-student");
    // Only the body is encrypted; method and path stay readable in the row, as the two checks
    // above show.
    EXPECT_EQ(stmt.text(2).find("홍길동"), std::string::npos);
  });
  // A server that answers with a multi-line body that echoes the token.
  peer_.routeSequence("POST", "/api/core/users/add-student",
                      {reply(401, "denied\nfor Bearer bearer-secret-token"), reply(422, "{\"error\":\"bad\"}")});
  // The first run gets 401 and keeps the row, the second gets 422 and deletes it, so both kinds of
  // line that quote the server's reply are covered.
  queue().SyncOfflineData();
  queue().SyncOfflineData();
  const auto lines = printed().lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("홍길동"), std::string::npos) << line;
    EXPECT_EQ(line.find("010-9999-0000"), std::string::npos) << line;
    EXPECT_EQ(line.find("bearer-secret-token"), std::string::npos) << line;
    // The 401 body holds a line break, which must not split one printed line into two.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// Sends the second write to an address where nothing listens (a server restarting between two
// requests), everything else as usual.
class RefuseSecondWrite : public base::HttpClient {
 public:
  explicit RefuseSecondWrite(std::string dead_base) : dead_base_(std::move(dead_base)) {}
  base::HttpResponse send(const base::HttpRequest& request) override {
    base::HttpRequest copy = request;
    // Counts over the life of the client, not per run, and only for /api/core/ addresses. In the
    // test below a is write 1, b is write 2 and is diverted, and b's retry is write 3 and goes
    // through.
    if (request.url.find("/api/core/") != std::string::npos && ++writes_ == 2) {
      // Replaces scheme, host and port, and keeps everything from /api/ on.
      copy.url = dead_base_ + request.url.substr(request.url.find("/api/"));
    }
    return base::HttpClient::send(copy);
  }

 private:
  std::string dead_base_;
  std::atomic<int> writes_{0};
};

TEST_F(OfflineQueueTest, WritesOnAFullDiskGiveTheKoreanFailureWithTheCause) {
  core::test_support::fillTheDisk(store());
  // Large enough to need new space in the database; a small row might still fit into a page that
  // is already there.
  const std::string large(20000, 'n');
  const std::string expected = std::string(core::kStoreFullText) + " (database or disk is full)";
  // Gives the error text, or "no error" when the call returns normally, so a write that wrongly
  // succeeds fails the comparison. Exceptions of other types pass through and fail the test.
  const auto errorOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const core::OpError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(errorOf([&] { queue().QueueOfflineAction("POST", "/api/core/users/students", large); }), expected);
  RegisterRequest req;
  req.email = "full@school.test";
  req.name = large;
  EXPECT_EQ(errorOf([&] { proc().services.registration.QueueOfflineRegistration(req); }), expected);
  EXPECT_EQ(errorOf([&] { proc().services.personal_profile.SavePersonalSession({large, "full@school.test", "교사"}); }),
            expected);
  // The failed insert leaves no partial row behind.
  EXPECT_TRUE(queuedIds().empty());
}

// A refused connection ends the run: a is sent and deleted, b is refused, and c is not tried.
TEST_F(OfflineQueueTest, RefusedRowDoesNotBlockTheRowsAfterIt) {
  for (const char* path : {"/api/core/users/a", "/api/core/users/b", "/api/core/users/c"}) queueQuietly("PUT", path);
  const auto ids = queuedIds();
  peer_.routePrefix("PUT", "/api/core/users/", [](const RecordedRequest&) { return reply(200, "{}"); });
  FakePeer dead;
  const std::string dead_base = dead.baseUrl();
  dead.stop();
  RefuseSecondWrite http(dead_base);
  // A second queue over the same store and session, with its own client and its own replay lock.
  // The fixture's queue is idle by now, so the two do not replay at once.
  OfflineQueue flaky(proc().state, proc().secure, proc().mode, http, proc().services.school, proc().services.tasks,
                     test_support::fastOptions().queue);
  flaky.SyncOfflineData();
  // The row after it may depend on it, so it waits too.
  EXPECT_EQ(queuedIds(), (std::vector<int64_t>{ids[1], ids[2]}));
  // The refused write never reached the peer, so its log holds a alone.
  EXPECT_EQ(writes().size(), 1u);
  // The next run sends both, in order.
  flaky.SyncOfflineData();
  EXPECT_TRUE(queuedIds().empty());
  // The log was not cleared between the runs: index 0 is a from the first run, then b and c from
  // the second.
  ASSERT_EQ(writes().size(), 3u);
  EXPECT_EQ(writes()[1].path, "/api/core/users/b");
  EXPECT_EQ(writes()[2].path, "/api/core/users/c");
}

TEST_F(OfflineQueueTest, NoRowOvertakesAnEarlierOneKeptForARetry) {
  const std::string class_path = "/api/core/users/students-by-class?grade=3&class_num=2";
  // One status of each kept kind: a server error and a refused authorization both hold back the
  // later rows.
  for (const int kept_status : {500, 403}) {
    SCOPED_TRACE(kept_status);
    store().with([](core::Connection& c) {
      c.exec("DELETE FROM local_offline_actions");
      // Forms no request: skipped, and holds nothing back.
      c.exec("INSERT INTO local_offline_actions (method, url, payload_json) VALUES ('GET', 'http://evil.test/x', '')");
    });
    peer_.clearLog();
    queueQuietly("DELETE", class_path, "");
    queueQuietly("POST", "/api/core/users/add-student");
    queueQuietly("PUT", "/api/core/users/s1");
    // The first run gets the status that keeps the row, the second gets 200. The route is set
    // without the query string.
    peer_.routeSequence("DELETE", "/api/core/users/students-by-class", {reply(kept_status, ""), reply(200, "{}")});
    peer_.route("POST", "/api/core/users/add-student", reply(201, "{}"));
    peer_.route("PUT", "/api/core/users/s1", reply(200, "{}"));

    queue().SyncOfflineData();
    ASSERT_EQ(writes().size(), 1u);
    // The row that forms no request plus the three queued ones: the kept DELETE stopped the run
    // before the POST and the PUT.
    EXPECT_EQ(queuedIds().size(), 4u);

    queue().SyncOfflineData();
    EXPECT_EQ(queuedIds().size(), 1u);  // the row that forms no request
    const auto sent = writes();
    // One DELETE from the first run and three requests from the second, so the second run starts
    // at index 1.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].method, "DELETE");
    EXPECT_EQ(sent[2].path, "/api/core/users/add-student");
    EXPECT_EQ(sent[3].path, "/api/core/users/s1");
  }
}

TEST_F(OfflineQueueTest, OnlyOneReplayRunsAtATime) {
  queueQuietly("PUT", "/api/core/users/slow");
  FakeReply slow = reply(200, "{}");
  // Keeps the first replay inside its request long enough for the second call to find the lock
  // taken.
  slow.delay = std::chrono::milliseconds(300);
  peer_.route("PUT", "/api/core/users/slow", slow);
  std::thread first([&] { queue().SyncOfflineData(); });
  // Once the request has arrived, the first run surely holds the replay lock. Without this wait
  // the second call could take the lock first and the roles would swap.
  ASSERT_TRUE(peer_.waitForRequests(1, std::chrono::milliseconds(2000)));
  queue().SyncOfflineData();  // returns at once
  first.join();
  const auto lines = printed().lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[SyncOfflineData] Sync already in progress, skipping..."), 1);
  EXPECT_EQ(peer_.count("PUT", "/api/core/users/slow"), 1u);
}

TEST_F(OfflineQueueTest, ChangesQueuedTogetherEachGoOutOnce) {
  // Lets the triggers replay by themselves, unlike the tests that use queueQuietly.
  healthUp();
  peer_.routePrefix("PUT", "/api/core/users/", [](const RecordedRequest&) {
    FakeReply r = reply(200, "{}");
    // Makes it likely that the second change is queued while the first replay is still under way.
    r.delay = std::chrono::milliseconds(50);
    return r;
  });
  queue().QueueOfflineAction("PUT", "/api/core/users/x", "{}");
  queue().QueueOfflineAction("PUT", "/api/core/users/y", "{}");
  proc().services.tasks.waitIdle();
  // The trigger for y may have met the replay of x and skipped, leaving y queued; one more run
  // then sends it. x must not go out again, as its 200 already removed it.
  if (!queuedIds().empty()) queue().SyncOfflineData();  // the loop's next round
  EXPECT_TRUE(queuedIds().empty());
  EXPECT_EQ(peer_.count("PUT", "/api/core/users/x"), 1u);
  EXPECT_EQ(peer_.count("PUT", "/api/core/users/y"), 1u);
}

TEST_F(OfflineQueueTest, QueueingRefusesWhatCouldCarryTheTokenElsewhere) {
  // Gives the refusal text, or an empty string when the request was queued.
  const auto refusal = [&](const std::string& method, const std::string& path) -> std::string {
    try {
      queueQuietly(method, path);
      return "";
    } catch (const core::OpError& e) {
      return e.what();
    }
  };
  // Methods are matched exactly, so lower-case "post" is refused too. The last entry would add a
  // header line of its own to the request.
  for (const std::string method : {"GET", "post", "PATCH", "", "POST\r\nX: y"}) {
    EXPECT_EQ(refusal(method, "/api/core/users/a"), kInvalidQueuedMethod) << method;
  }
  // Covers another host, paths outside /api/, dot segments both plain and percent-encoded (%2E is
  // a dot), and a space, a backslash and a fragment.
  for (const std::string path :
       {"http://evil.test/api/x", "//evil.test/api/x", "api/core/users", "/other/path", "/api/../health",
        "/api/core/%2E%2e/x", "/api/./x", "/api/x y", "/api/x\\y", "/api/x#f", "/api", ""}) {
    EXPECT_EQ(refusal("POST", path), kInvalidQueuedPath) << path;
  }
  EXPECT_TRUE(queuedIds().empty());
  EXPECT_EQ(refusal("DELETE", "/api/core/users/students-by-class?grade=3&class_num=2"), "");
  // Two dots inside a longer segment are accepted; only a segment that is nothing but dots changes
  // the path.
  EXPECT_EQ(refusal("PUT", "/api/core/users/local..x"), "");
  EXPECT_EQ(queuedIds().size(), 2u);
}

// The replay checks method and address again, so a row that did not come through
// QueueOfflineAction is not sent either. It stays in the table.
TEST_F(OfflineQueueTest, StoredRowThatFormsNoRequestIsSkippedSilently) {
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_offline_actions (method, url, payload_json) VALUES ('GET', 'http://evil.test/x', '')");
  });
  queue().SyncOfflineData();
  EXPECT_EQ(queuedIds().size(), 1u);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(printed().lines().size(), 1u);  // only the "Attempting" line
}

TEST_F(OfflineQueueTest, PersonalModeAndMissingStore) {
  // In personal mode queueing returns normally and stores nothing, so callers need not check the
  // mode first.
  proc().mode.SetAppMode("personal");
  EXPECT_NO_THROW(queue().QueueOfflineAction("POST", "/api/core/users/add-student", "{}"));
  EXPECT_TRUE(queuedIds().empty());

  restart(false);
  // Without a store only queueing reports an error, since a change would be lost. The count gives
  // 0, and clearing and replaying do nothing.
  EXPECT_EQ(returnedError([&] { queue().QueueOfflineAction("POST", "/api/core/users/add-student", "{}"); }), "local DB not initialized");
  EXPECT_EQ(queue().GetQueueLength(), 0);
  EXPECT_NO_THROW(queue().ClearUserQueue());
  EXPECT_NO_THROW(queue().SyncOfflineData());
}

TEST_F(OfflineQueueTest, RosterCountAndClearLeaveOtherRequests) {
  queueQuietly("PUT", "/api/core/users/abc");
  // Mixed case on purpose: this path still counts as a roster request, which makes the count below
  // 2 of the 3 queued actions.
  queueQuietly("POST", "/api/Core/Users/add-student");
  queueQuietly("POST", "/api/plugins/other");
  ASSERT_NO_THROW(proc().services.registration.QueueOfflineRegistration(RegisterRequest{}));
  EXPECT_EQ(queue().GetQueueLength(), 2);
  queue().ClearUserQueue();
  EXPECT_EQ(queue().GetQueueLength(), 0);
  EXPECT_EQ(queuedIds().size(), 1u);
  // Sign-ups live in their own table, which clearing the roster requests does not touch.
  EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations"), 1);
}

TEST_F(OfflineQueueTest, QueuedSignUpsGoFirstWithoutToken) {
  struct Case {
    int status;
    std::string body;
    bool deleted;
  };
  // Besides 201, only a 400 whose error says that the account exists removes the sign-up. "Already
  // there" is not enough, and neither is 409 with "already".
  const Case cases[] = {
      {201, "{}", true},
      {400, R"({"error":"user already exists"})", true},
      {400, R"({"error":"이미 존재하는 계정"})", true},
      {400, R"({"error":"Already there"})", false},
      {400, R"({"error":"bad phone"})", false},
      {409, R"({"error":"already"})", false},
      {500, "", false},
  };
  for (const Case& c : cases) {
    store().with([](core::Connection& conn) {
      conn.exec("DELETE FROM offline_registrations");
      conn.exec("DELETE FROM local_offline_actions");
    });
    RegisterRequest req;
    req.name = "이교사";
    req.password = "pw-signup";
    proc().services.registration.QueueOfflineRegistration(req);
    queueQuietly("PUT", "/api/core/users/z");
    peer_.clearLog();
    peer_.route("POST", "/api/auth/register", reply(c.status, c.body));
    peer_.route("PUT", "/api/core/users/z", reply(200, "{}"));
    queue().SyncOfflineData();
    EXPECT_EQ(core::test_support::countRows(store(), "offline_registrations") == 0, c.deleted) << c.body;
    const auto sent = writes();
    // Both requests go out in every case: a kept sign-up does not hold back the actions, whereas a
    // kept action stops the ones after it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/api/auth/register");
    // The fixture has set a token, yet the sign-up goes out without the header.
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_EQ(sent[0].body, base::dumpJson(base::Json(req)));
    EXPECT_EQ(sent[1].path, "/api/core/users/z");
  }
  // The printed lines are not cleared between cases, so this covers kept and removed sign-ups
  // alike.
  for (const std::string& line : printed().lines()) EXPECT_EQ(line.find("pw-signup"), std::string::npos);
}

// Lets the worker's waits return at once, so the loop test spends no real time in them.
class NoSleep : public core::Sleeper {
 public:
  void sleepFor(std::chrono::milliseconds) override {}
};

// Takes three queued writes through three rounds: server down, server up but answering 503, and
// server accepting. Only the last round may empty the queue.
TEST_F(OfflineQueueTest, LoopSendsWritesQueuedWhileDownInOrder) {
  // The loop's seams as the application wires them.
  core::OfflineSyncSeams seams;
  seams.is_personal_mode = [this] { return proc().mode.IsPersonalMode(); };
  seams.api_base = [this] { return proc().state.apiBase(); };
  seams.check_connection = [this](const std::string& base) { return proc().services.school.checkConnectionAt(base); };
  seams.sync_offline_data = [this] { proc().services.queue.SyncOfflineData(); };
  NoSleep sleeper;
  core::OfflineSyncWorker loop(seams, sleeper);
  proc().mode.SetAppMode("school");
  proc().services.school.SetAPIBase(peer_.baseUrl());

  // Stopped before queueing, so neither the triggers nor the first round can send anything. The
  // base is not set again after the restart, so the peer has to come back at the same address.
  peer_.stop();
  queue().QueueOfflineAction("POST", "/api/core/users/add-student", R"({"name":"a"})");
  queue().QueueOfflineAction("PUT", "/api/core/users/s7", R"({"name":"b"})");
  queue().QueueOfflineAction("POST", "/api/core/users/delete-students-batch", R"({"ids":["s8"]})");
  proc().services.tasks.waitIdle();
  loop.runOnce();
  ASSERT_EQ(queuedIds().size(), 3u);

  // Up, but answering 503 to the writes: all three stay.
  peer_.start();
  // The worker checks the connection before it replays; without this route the round would not get
  // as far as the 503 replies.
  healthUp();
  peer_.routePrefix("POST", "/api/core/users/", [](const RecordedRequest&) { return reply(503, ""); });
  peer_.routePrefix("PUT", "/api/core/users/", [](const RecordedRequest&) { return reply(503, ""); });
  loop.runOnce();
  EXPECT_EQ(queuedIds().size(), 3u);

  // Drops the attempt answered with 503, so the log below holds the last round only.
  peer_.clearLog();
  peer_.routePrefix("POST", "/api/core/users/", [](const RecordedRequest&) { return reply(201, "{}"); });
  peer_.routePrefix("PUT", "/api/core/users/", [](const RecordedRequest&) { return reply(200, "{}"); });
  loop.runOnce();
  EXPECT_TRUE(queuedIds().empty());
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/api/core/users/add-student");
  EXPECT_EQ(sent[1].path, "/api/core/users/s7");
  EXPECT_EQ(sent[2].path, "/api/core/users/delete-students-batch");
  EXPECT_EQ(sent[2].body, R"({"ids":["s8"]})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer bearer-secret-token");
}

}  // namespace
}  // namespace kestrowan::session
