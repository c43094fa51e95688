#include "session/personal_roster_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/owner_mark.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using test_support::reply;
using test_support::SessionProcess;

// One signed-in PC with a student, 'keep', that the served copies do not know, so a test can tell
// when an exchange has dropped something held only here.
class PersonalRosterSyncTest : public test_support::SessionTest {
 protected:
  PersonalRosterSyncTest() {
    // sync_ is already built at this point, since members come before the constructor body. The
    // address still takes effect because the sync asks Endpoints for it at each request.
    setenv("PERSONAL_SYNC_SERVER_URL", peer_.baseUrl().c_str(), 1);
    proc().services.personal_profile.SavePersonalSession({"tok", "t@s.kr", ""});
    store().with([](core::Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('keep', 1, '남을', 1, 1)");
    });
  }
  // The environment belongs to the whole test process, so a value left set would point later tests
  // at this test's server.
  ~PersonalRosterSyncTest() override { unsetenv("PERSONAL_SYNC_SERVER_URL"); }

  struct Row {
    std::string id, name, gender, phone, phone2, consent;
    int grade, class_num, number, active;
  };
  // Phones and the consent code come back as stored, still encrypted, so a test can check both
  // that they are not in clear and what they decrypt to. NULL text reads as "".
  std::vector<Row> rows() {
    return store().with([](core::Connection& c) {
      std::vector<Row> out;
      auto stmt = c.prepare(
          "SELECT id, name, COALESCE(gender, ''), COALESCE(parent_phone, ''), COALESCE(parent_phone2, ''), "
          "COALESCE(parent_consent_code, ''), grade, class_num, student_number, is_active FROM local_students "
          "ORDER BY rowid");
      while (stmt.step()) {
        out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.text(5),
                       static_cast<int>(stmt.integer(6)), static_cast<int>(stmt.integer(7)),
                       static_cast<int>(stmt.integer(8)), static_cast<int>(stmt.integer(9))});
      }
      return out;
    });
  }
  // The argument goes under data_json unchanged. The server's shape is a JSON document as text
  // inside a string, so callers pass a dumped document; "" plays a server with no copy yet.
  void servePull(const base::Json& data_json_text) {
    peer_.route("GET", "/api/personal/sync/pull", reply(200, base::Json{{"data_json", data_json_text}}.dump()));
  }
  // The sync holds a mutex and cannot be moved; returning it by value works because it is built
  // directly in the caller's variable. Each call also gives a new random PC id.
  PersonalRosterSync makeSync(SessionProcess& pc) {
    return PersonalRosterSync(pc.secure, pc.http, pc.endpoints, pc.services.personal_profile);
  }
  // Writes straight to the table, so nothing tells the sync about the student: the next exchange
  // has to find the row by comparing it with the kept state. Grade 3, class 2 is the class that
  // one test later deletes whole.
  static void addStudent(SessionProcess& pc, const std::string& id, const std::string& name, int number = 1) {
    pc.secure.store()->with([&](core::Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES (?, ?, ?, 3, 2)", id,
             number, name);
    });
  }
  // Sorted by name as in namesInCopy, so the two strings can be compared directly.
  static std::string namesOn(SessionProcess& pc) {
    return pc.secure.store()->with([](core::Connection& c) {
      std::string out;
      auto stmt = c.prepare("SELECT name FROM local_students ORDER BY name");
      while (stmt.step()) out += (out.empty() ? "" : " ") + stmt.text(0);
      return out;
    });
  }
  // The names in the sync server's copy.
  std::string namesInCopy() {
    std::lock_guard lock(copy_mu_);
    // Nothing pushed yet; an empty text is no JSON and would make the parse below throw.
    if (copy_.empty()) return "";
    std::vector<std::string> names;
    // Given a name because the loop refers into it: looping over a member of a temporary document
    // would leave the reference dangling.
    const base::Json doc = base::Json::parse(copy_);
    for (const auto& u : doc["users"]) names.push_back(u.value("name", ""));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }
  // A sync server that keeps the last copy pushed; `after_push` runs once a push is stored.
  void serveCopy() {
    peer_.route("GET", "/api/personal/sync/pull", [this](const fakes::RecordedRequest&) {
      std::lock_guard lock(copy_mu_);
      return reply(200, base::Json{{"data_json", copy_}}.dump());
    });
    peer_.route("POST", "/api/personal/sync/push", [this](const fakes::RecordedRequest& req) {
      std::function<void()> then;
      {
        std::lock_guard lock(copy_mu_);
        copy_ = base::Json::parse(req.body)["data_json"].get<std::string>();
        // Exchanged for null, so the hook runs for one push only. It is called after the lock is
        // released, since a hook that takes copy_mu_ itself would deadlock, and before the reply,
        // so the sender's read-back already sees what it did.
        then = std::exchange(after_push_, nullptr);
      }
      if (then) then();
      return reply(200, "{}");
    });
  }
  // Follows the order of the server's request log, so a clearLog() before an exchange limits the
  // result to what that exchange sent.
  std::vector<std::string> sentCopies() {
    std::vector<std::string> out;
    for (const auto& req : peer_.requests()) {
      if (req.method == "POST") out.push_back(base::Json::parse(req.body)["data_json"].get<std::string>());
    }
    return out;
  }

  fakes::FakePeer peer_{"127.0.0.76"};
  std::mutex copy_mu_;
  std::string copy_;
  std::function<void()> after_push_;
  // Refers to parts of the process it was made from, so tests that restart build another one with
  // makeSync.
  PersonalRosterSync sync_ = makeSync(proc());
};

TEST_F(PersonalRosterSyncTest, PushSendsTheMergedRosterWithTheTokenAndALocalTimestamp) {
  serveCopy();
  // 'keep' goes so that the copy holds exactly the one student compared below.
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students"); });
  store().with([&](core::Connection& c) {
    c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, parent_phone) "
           "VALUES ('a', 1, '가', 1, 1, ?)",
           proc().secure.crypto()->encryptLocalPhone("010-1"));
  });
  EXPECT_EQ(base::Json(sync_.PushPersonalSync()).dump(), R"({"success":true,"message":"동기화 성공"})");
  // Request 0 is the read of the server's copy, request 1 the send.
  const fakes::RecordedRequest sent = peer_.requests().at(1);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  const base::Json body = base::Json::parse(sent.body);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body.begin().key(), "data_json");
  const base::Json data = base::Json::parse(body["data_json"].get<std::string>());
  // The phone is encrypted in the table but has to travel in clear inside data_json, or another PC
  // could not use it; the columns left unset go out as empty strings. Comparing the exact text
  // also pins the field names.
  EXPECT_EQ(base::dumpJson(data["users"]),
            R"([{"class_num":1,"gender":"","grade":1,"id":"a","is_active":true,"name":"가","number":1,)"
            R"("parent_consent_code":"","parent_phone":"010-1","parent_phone2":""}])");
  EXPECT_EQ(data["versions"]["a"]["clock"], 1) << "the student added here is its first version";
  EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z))")))
      << body["timestamp"];

  // Nothing changed since: nothing to send. Every student deleted: an empty list goes, with the
  // removal that tells the other PCs.
  peer_.clearLog();
  EXPECT_TRUE(sync_.PushPersonalSync().success);
  EXPECT_TRUE(sentCopies().empty());
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students"); });
  EXPECT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_EQ(sentCopies().size(), 1u);
  const base::Json emptied = base::Json::parse(sentCopies()[0]);
  EXPECT_EQ(emptied["users"], base::Json::array());
  ASSERT_EQ(emptied["removed"].size(), 1u);
  EXPECT_EQ(emptied["removed"][0]["id"], "a");
  EXPECT_TRUE(std::regex_match(emptied["removed"][0]["at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z))")));
}

TEST_F(PersonalRosterSyncTest, PushFailuresSendNothingOrReportTheServer) {
  servePull("");
  // The served copy stays empty, so 'keep' is missing from it and both pushes below have something
  // to send, although the first has already written the join into the local store.
  peer_.route("POST", "/api/personal/sync/push", reply(400, R"({"error":"용량 초과"})"));
  EXPECT_EQ(sync_.PushPersonalSync().error, "용량 초과");
  // The HTML body carries no error text to pass on, so the fixed message is expected.
  peer_.route("POST", "/api/personal/sync/push", reply(500, "<html>"));
  EXPECT_EQ(sync_.PushPersonalSync().error, kPushFailed);
  peer_.clearLog();

  // Without the server's copy, nothing goes over it.
  peer_.route("GET", "/api/personal/sync/pull", reply(503, R"({"error":"점검 중"})"));
  EXPECT_EQ(sync_.PushPersonalSync().error, "점검 중");
  // The outer reply is valid here and only the text inside data_json is not, hence kPullBadShape
  // and not kPullUnreadable.
  servePull("not json");
  EXPECT_EQ(sync_.PushPersonalSync().error, kPullBadShape);
  EXPECT_TRUE(sentCopies().empty());

  servePull("");
  // With the table renamed the read of the roster fails while the store and the sign-in in it
  // still work. The push has to report its own text, not the database's.
  store().with([](core::Connection& c) { c.exec("ALTER TABLE local_students RENAME TO local_students_gone"); });
  EXPECT_EQ(sync_.PushPersonalSync().error, kRosterReadFailed);
  store().with([](core::Connection& c) { c.exec("ALTER TABLE local_students_gone RENAME TO local_students"); });
  EXPECT_TRUE(sentCopies().empty());

  proc().services.personal_profile.SavePersonalSession({});
  peer_.clearLog();
  EXPECT_EQ(sync_.PushPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(sync_.PullPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(peer_.requests().size(), 0u);

  // Signed in again so that the exchange gets as far as the network, where the stopped server
  // makes the first read fail. Only a fragment is matched, as the rest of the text comes from the
  // transport.
  proc().services.personal_profile.SavePersonalSession({"tok", "", ""});
  peer_.stop();
  EXPECT_NE(sync_.PushPersonalSync().error.find("connect"), std::string::npos);
  EXPECT_NE(sync_.PullPersonalSync().error.find("connect"), std::string::npos);
}

TEST_F(PersonalRosterSyncTest, PushWithoutAStoreSendsNothing) {
  // The new process has no store, which the assertion below confirms first. sync_ belongs to the
  // process before the restart, so a sync is made for this one.
  restart(false);
  ASSERT_FALSE(proc().secure.get());
  PersonalRosterSync sync = makeSync(proc());
  // The sign-in lives in the store too, so a store-less push stops before it reads or sends.
  EXPECT_EQ(sync.PushPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(sync.PullPersonalSync().error, kNoPersonalAccount);
  EXPECT_EQ(peer_.requests().size(), 0u);
}

TEST_F(PersonalRosterSyncTest, QuickSuccessivePushesReachTheServerOneAtATimeInTheOrderOfTheEdits) {
  serveCopy();
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  // Each push but the last is held on the wire until the next one waits for its turn; a push
  // that does not wait finds it held, past a backstop.
  std::mutex turn_mu;
  std::condition_variable turn_changed;
  int waiting = 0, posts = 0;
  // Runs on the thread of the push that has to wait, hence the lock around the counter. It is set
  // before the first thread starts, since the sync reads it without a lock.
  sync_.onWaitingTurn([&] {
    {
      std::lock_guard lock(turn_mu);
      ++waiting;
    }
    turn_changed.notify_all();
  });
  peer_.route("POST", "/api/personal/sync/push", [&](const fakes::RecordedRequest& req) {
    // Counts sends inside the handler at the same time; two overlapping exchanges would raise the
    // maximum to 2.
    const int now = ++in_flight;
    if (now > most_in_flight) most_in_flight = now;
    {
      std::unique_lock lock(turn_mu);
      const int mine = posts++;
      // Send 0 is let go once one push waits and send 1 once two do. Send 2 has no push left to
      // wait behind it, so it is not held.
      if (mine < 2) turn_changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting > mine; });
    }
    {
      std::lock_guard lock(copy_mu_);
      copy_ = base::Json::parse(req.body)["data_json"].get<std::string>();
    }
    --in_flight;
    return reply(200, "{}");
  });
  const auto rename = [&](int version) {
    store().with([&](core::Connection& c) { c.exec("UPDATE local_students SET name = ?", "v" + std::to_string(version)); });
  };
  rename(1);
  std::vector<std::thread> pushes;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // Requests come in pairs. 1 and 2 are the first push's read and its send of v1; once that is
      // let go, its read-back is 3, and as the roster says v2 by then, its own second send is 4.
      // Waiting for 2 and then 4 puts each rename behind a send already on the wire.
      ASSERT_TRUE(peer_.waitForRequests(2 * i, std::chrono::seconds(5)));
      rename(i + 1);
    }
    pushes.emplace_back([&] { EXPECT_TRUE(sync_.PushPersonalSync().success); });
  }
  for (auto& t : pushes) t.join();

  EXPECT_EQ(most_in_flight.load(), 1);
  std::vector<std::string> versions;
  // The copies are listed as sent, not per push: the first push can carry the later names too,
  // leaving the others nothing to send. So the test asks for sorted names starting at v1, not for
  // one send per push.
  for (const auto& copy : sentCopies()) versions.push_back(base::Json::parse(copy)["users"][0]["name"]);
  ASSERT_FALSE(versions.empty());
  EXPECT_EQ(versions.front(), "v1");
  EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()));
  EXPECT_EQ(namesInCopy(), "v3") << "the server's copy is the latest edit";
  EXPECT_EQ(namesOn(proc()), "v3");
}

TEST_F(PersonalRosterSyncTest, PullsThatBringNoStudentsLeaveTheRosterUntouched) {
  // `text` is the expected message when `success` is set and the expected error otherwise. No data
  // and no students count as successes with a message of their own.
  struct Case {
    int status;
    std::string body;
    bool success;
    const char* text;
  };
  const Case cases[] = {
      {200, R"({"data_json":""})", true, kPullNoData},
      {200, R"({"other":1})", true, kPullNoData},
      {200, R"({"data_json":{"users":[]}})", false, kPullUnreadable},
      {200, "<html>", false, kPullUnreadable},
      {200, R"({"data_json":"[1]"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":{}}"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":[1]}"})", false, kPullBadShape},
      {200, R"({"data_json":"not json"})", false, kPullBadShape},
      {200, R"({"data_json":"{\"users\":[]}"})", true, kPullNoStudents},
      {200, R"({"data_json":"{}"})", true, kPullNoStudents},
      {500, R"({"error":"점검 중"})", false, "점검 중"},
      {404, "<html>", false, kPullFailed},
  };
  for (const Case& c : cases) {
    peer_.route("GET", "/api/personal/sync/pull", reply(c.status, c.body));
    // A pull that succeeds also tries to send 'keep', which the copy lacks. A failed send does not
    // turn it into a failure, and the message still comes from the first read.
    const PersonalSimpleResult result = sync_.PullPersonalSync();
    EXPECT_EQ(result.success, c.success) << c.body;
    EXPECT_EQ(result.success ? result.message : result.error, c.text) << c.body;
    ASSERT_EQ(rows().size(), 1u) << c.body;
    EXPECT_EQ(rows()[0].id, "keep");
  }
  // The last case fails at its read, so this request is a pull and shows that reads carry the
  // token as well.
  EXPECT_EQ(peer_.requests().back().header("Authorization"), "Bearer tok");
}

TEST_F(PersonalRosterSyncTest, AGoodCopyIsReadFieldByFieldAndKeepsWhatOnlyThisPcHas) {
  // The types are wrong on purpose. Expected: grade 2.0 reads as 2, class 3.7 is cut to 3, the
  // text "5" is no number and gives 0, and the name 3 gives "". A missing id and the numeric id 7
  // both get a made one.
  servePull(base::Json{{"users",
                        {{{"id", "a"}, {"grade", 2.0}, {"class_num", 3.7}, {"number", "5"}, {"name", "가"},
                          {"gender", "여"}, {"parent_phone", " 010-1 "}, {"parent_consent_code", "123456"}},
                         {{"name", "무아이디1"}, {"is_active", false}},
                         {{"id", 7}, {"name", "숫자아이디"}, {"is_active", 0}},
                         {{"id", "b"}, {"name", "둘"}, {"is_active", 2}},
                         {{"id", "c"}, {"name", 3}, {"is_active", "yes"}},
                         {{"id", "b"}, {"name", "나중 둘"}, {"is_active", true}}}}}
                .dump());
  EXPECT_EQ(base::Json(sync_.PullPersonalSync()).dump(), R"({"success":true,"message":"학생 데이터 복구 성공"})");
  std::map<std::string, Row> got;
  std::vector<Row> local_ids;
  for (const Row& r : rows()) {
    got[r.id] = r;
    if (r.id.rfind("local_", 0) == 0) local_ids.push_back(r);
  }
  // keep, a, b, c and the two made ids: the two entries with id b end as one row, holding the
  // later one's name.
  ASSERT_EQ(got.size(), 6u);
  ASSERT_TRUE(got.count("keep")) << "this PC's own student stays";
  const Row& a = got["a"];
  EXPECT_EQ(a.grade, 2);
  EXPECT_EQ(a.class_num, 3);
  EXPECT_EQ(a.number, 0);
  EXPECT_EQ(a.gender, "여");
  // An entry without is_active counts as active, while false, 0 and the text "yes" below all end
  // as inactive.
  EXPECT_EQ(a.active, 1);
  EXPECT_NE(a.phone, " 010-1 ");
  // The spaces around " 010-1 " are gone before the number is encrypted.
  EXPECT_EQ(proc().secure.crypto()->decryptLocalPhone(a.phone), "010-1");
  EXPECT_EQ(proc().secure.crypto()->decryptLocalPhone(a.consent), "123456");
  EXPECT_EQ(a.phone2, "");

  ASSERT_EQ(local_ids.size(), 2u);
  EXPECT_NE(local_ids[0].id, local_ids[1].id);
  EXPECT_EQ(local_ids[0].active, 0);
  EXPECT_EQ(local_ids[1].active, 0);
  EXPECT_EQ(got["c"].name, "");
  EXPECT_EQ(got["c"].active, 0);
  EXPECT_EQ(got["b"].name, "나중 둘");
  EXPECT_EQ(got["b"].active, 1);
}

TEST_F(PersonalRosterSyncTest, AFailedPullLeavesTheWholeRosterAsItWas) {
  store().with([](core::Connection& c) {
    // The trigger makes the write of y fail. If x went in before it, the rollback has to take it
    // out again, which the single row left below shows.
    c.exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON local_students WHEN NEW.name = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
  });
  servePull(base::Json{{"users", {{{"id", "x"}, {"name", "첫"}}, {{"id", "y"}, {"name", "boom"}}}}}.dump());
  EXPECT_NE(sync_.PullPersonalSync().error.find("boom refused"), std::string::npos);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].id, "keep");

  // Without a usable key a phone number cannot be written, so nothing changes.
  proc().secure.publishCrypto(std::make_shared<const core::Crypto>());
  proc().services.personal_profile.SavePersonalSession({});
  ASSERT_FALSE(proc().settings.setAppSetting("personal_session", R"({"token":"tok"})"));
  servePull(base::Json{{"users", {{{"id", "x"}, {"name", "첫"}, {"parent_phone", "010"}}}}}.dump());
  EXPECT_FALSE(sync_.PullPersonalSync().success);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].id, "keep");
}

// The teacher's second PC, on a store of its own, signed in to the same account.
class TwoPcsTest : public PersonalRosterSyncTest {
 protected:
  // Runs after the base constructor, so the server now keeps what is pushed and 'keep' is gone:
  // both PCs and the copy start empty.
  TwoPcsTest() {
    serveCopy();
    store().with([](core::Connection& c) { c.exec("DELETE FROM local_students"); });
    pc2_.services.personal_profile.SavePersonalSession({"tok", "t@s.kr", ""});
  }
  // A database of its own means rows and a kept state of its own; what the two PCs share is the
  // server and the account.
  SessionProcess pc2_{root() / "pc2" / "secure_local.db"};
  // Declared after pc2_, whose parts it refers to, so it is built later and destroyed first.
  PersonalRosterSync sync2_ = makeSync(pc2_);
};

TEST_F(TwoPcsTest, AStudentAddedWhileTheServerWasAwayReachesTheCopyAtTheNextSignIn) {
  addStudent(proc(), "s1", "김하나");
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  peer_.stop();
  addStudent(proc(), "s2", "박셋", 2);
  // This push stops at its first read, before the join, so neither the kept state nor the copy
  // hears of s2. The row alone has to bring it to the server later.
  EXPECT_FALSE(sync_.PushPersonalSync().success);

  // The copy lives in the fixture, not in the server or the process, so it is still there after
  // the stop and the restart.
  restart();
  peer_.start();
  PersonalRosterSync after_restart = makeSync(proc());
  const PersonalSimpleResult pulled = after_restart.PullPersonalSync();
  ASSERT_TRUE(pulled.success) << pulled.error;
  EXPECT_EQ(namesOn(proc()), "김하나 박셋");
  EXPECT_EQ(namesInCopy(), "김하나 박셋");
}

TEST_F(TwoPcsTest, EachPcAddsOneAndBothListBothAfterSigningIn) {
  addStudent(proc(), "s1", "박셋");
  addStudent(pc2_, "s2", "최넷");
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  // PC2 reads the copy before it sends, so s1 is joined into its roster first. PC1 pushed before
  // s2 was there and learns of it at the pull below.
  ASSERT_TRUE(sync2_.PushPersonalSync().success);
  EXPECT_EQ(namesInCopy(), "박셋 최넷");
  EXPECT_EQ(namesOn(pc2_), "박셋 최넷") << "the push takes the other PC's students too";

  ASSERT_TRUE(sync_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(proc()), "박셋 최넷");
  EXPECT_EQ(namesOn(pc2_), "박셋 최넷");
}

TEST_F(TwoPcsTest, ADeletionAndAnEditReachTheOtherPc) {
  addStudent(proc(), "s1", "가");
  addStudent(proc(), "s2", "나", 2);
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  ASSERT_EQ(namesOn(pc2_), "가 나");

  // The deletion and the edit touch different students and neither PC has seen the other's change,
  // so both must come through.
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students WHERE id = 's2'"); });
  pc2_.secure.store()->with([](core::Connection& c) { c.exec("UPDATE local_students SET name = '가가' WHERE id = 's1'"); });
  // The order carries each change across: PC1 sends the removal, PC2's push takes it in and adds
  // its edit, and PC1's pull fetches the edit.
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_TRUE(sync2_.PushPersonalSync().success);
  ASSERT_TRUE(sync_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(proc()), "가가");
  EXPECT_EQ(namesOn(pc2_), "가가");
  EXPECT_EQ(namesInCopy(), "가가");
}

TEST_F(TwoPcsTest, ASendOverlappedByTheOtherPcsLosesNothing) {
  addStudent(proc(), "s0", "공");
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_TRUE(sync2_.PullPersonalSync().success);

  // PC2 read the copy before PC1's send and sends its own merge just after it.
  addStudent(proc(), "s1", "박셋");
  addStudent(pc2_, "s2", "최넷", 2);
  // Copied inside a lambda so that the lock is released at once; the server's handlers need the
  // same mutex during the push.
  const std::string before_pc1 = [&] {
    std::lock_guard lock(copy_mu_);
    return copy_;
  }();
  // Runs once, when PC1's first send has been stored but not yet answered. The copy becomes the
  // text from before that send plus s2, so PC1's read-back finds 박셋 neither listed nor removed.
  after_push_ = [&] {
    std::lock_guard lock(copy_mu_);
    base::Json doc = base::Json::parse(before_pc1);
    doc["users"].push_back(base::Json{{"id", "s2"}, {"name", "최넷"}, {"grade", 3}, {"class_num", 2}, {"number", 2}});
    copy_ = base::dumpJson(doc);
  };
  // PC1's send was overwritten; the copy read back lacks 박셋 without removing it, so it goes again.
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  EXPECT_EQ(namesInCopy(), "공 박셋 최넷");
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(pc2_), "공 박셋 최넷");
  EXPECT_EQ(namesOn(proc()), "공 박셋 최넷");
}

TEST_F(TwoPcsTest, AWholeClassDeletedOnOnePcStaysDeletedWhenTheOtherSignsIn) {
  addStudent(proc(), "s1", "가", 1);
  addStudent(proc(), "s2", "나", 2);
  addStudent(proc(), "s3", "다", 3);
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  ASSERT_EQ(namesOn(pc2_), "가 나 다");

  // "반 전체 삭제", then the new class.
  store().with([](core::Connection& c) { c.exec("DELETE FROM local_students WHERE grade = 3 AND class_num = 2"); });
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  EXPECT_EQ(namesInCopy(), "") << "an empty list of students that lists its removals";
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('n1', 1, '새반', 4, 1)");
  });
  ASSERT_TRUE(sync_.PushPersonalSync().success);

  // PC2 was away for both pushes and meets the three removals and the new student in one pull. Its
  // own rows still equal its kept state, so it has no change that would bring the old class back.
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(pc2_), "새반");
  ASSERT_TRUE(sync_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(proc()), "새반");
  EXPECT_EQ(namesInCopy(), "새반");
}

TEST_F(TwoPcsTest, ACopyKeptByAnEarlierVersionStillTellsWhatWasDeletedHere) {
  const std::string both = base::Json{{"users", {{{"id", "a"}, {"name", "가"}}, {{"id", "b"}, {"name", "나"}}}}}.dump();
  {
    std::lock_guard lock(copy_mu_);
    copy_ = both;
  }
  const base::Json kept = base::Json::parse(both)["users"];
  // Stores the old form, the bare array of a and b. This PC has a row for a only, so b in the kept
  // list means it was deleted here; without that list, b would come back as a student new from the
  // server.
  ASSERT_FALSE(proc().settings.setAppSetting(core::kPersonalRosterCopyKey, proc().secure.crypto()->Encrypt(kept.dump())));
  addStudent(proc(), "a", "가");
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  EXPECT_EQ(namesInCopy(), "가");
  // PC2 has no kept state and no rows, so it takes what the copy now holds, which is a alone.
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(pc2_), "가");
}

TEST_F(TwoPcsTest, TheAgreedCopyIsKeptEncryptedAndGoesWithTheAccountsRecords) {
  addStudent(proc(), "s1", "김비밀");
  ASSERT_TRUE(sync_.PushPersonalSync().success);
  const std::string kept = proc().settings.getAppSetting(core::kPersonalRosterCopyKey);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.find("김비밀"), std::string::npos);
  // Finding the name after decryption shows that the check above passed because the text is
  // encrypted, not because the student is missing from it.
  EXPECT_NE(proc().secure.crypto()->Decrypt(kept).find("김비밀"), std::string::npos);

  proc().wipe.ClearAllLocalData();
  EXPECT_EQ(proc().settings.getAppSetting(core::kPersonalRosterCopyKey), "");
}

// The sync server's copy behind a client per PC that holds every request until the schedule lets
// it through: a read answers with the copy as it was when the request came (a slow read), a send
// lands when it is let through. With one request at a time per PC, a seed fixes every order.
class ScheduledCopy {
 public:
  // kDrop loses a request before it has any effect. kLoseAnswer stores the send but gives the
  // sender an error, so that PC cannot tell that its roster arrived.
  enum class Fate { kWaiting, kDeliver, kDrop, kLoseAnswer };

  class Client : public base::HttpClient {
   public:
    Client(ScheduledCopy& copy, int pc) : copy_(copy), pc_(pc) {}
    base::HttpResponse send(const base::HttpRequest& request) override { return copy_.arrive(pc_, request); }

   private:
    ScheduledCopy& copy_;
    const int pc_;
  };

  // Requests are answered at once, delivered.
  void answerAtOnce() {
    std::lock_guard lock(mu_);
    // Applies to requests that come from now on; one already held still needs release().
    at_once_ = true;
  }
  // Has to come before the exchange's thread starts: with the flag left over from the last
  // exchange, settle() would take the new one for ended.
  void started(int pc) {
    std::lock_guard lock(mu_);
    ended_[pc] = false;
  }
  void ended(int pc) {
    {
      std::lock_guard lock(mu_);
      ended_[pc] = true;
    }
    changed_.notify_all();
  }
  // Until PC `pc`'s exchange holds a request here or has ended; true when it holds one.
  bool settle(int pc) {
    std::unique_lock lock(mu_);
    // The fate is tested too, because a released request stays in its slot until its own thread
    // wakes and clears it. Without that test settle() could return for the request just let go
    // instead of the next one. The time limit turns a hang into a test failure.
    const bool settled = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return ended_[pc] || (held_[pc] && held_[pc]->fate == Fate::kWaiting);
    });
    if (!settled) throw std::runtime_error("an exchange neither asked nor ended");
    return !ended_[pc];
  }
  // The PC must be holding a request, as settle() returning true tells; the slot is used without a
  // check.
  void release(int pc, Fate fate) {
    {
      std::lock_guard lock(mu_);
      held_[pc]->fate = fate;
    }
    changed_.notify_all();
  }
  bool holdsPost(int pc) {
    std::lock_guard lock(mu_);
    return held_[pc] && held_[pc]->post;
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return copy_;
  }

 private:
  struct Held {
    bool post = false;
    std::string payload;  // a read's answer as the copy was when it came; a send's data_json
    Fate fate = Fate::kWaiting;
  };

  base::HttpResponse arrive(int pc, const base::HttpRequest& request) {
    std::unique_lock lock(mu_);
    Held held;
    held.post = request.method == "POST";
    // A read's answer is fixed here, on arrival, so sends that land while it is held make it
    // stale.
    held.payload = held.post ? base::Json::parse(request.body)["data_json"].get<std::string>() : copy_;
    if (at_once_) {
      held.fate = Fate::kDeliver;
    } else {
      held_[pc] = held;
      changed_.notify_all();
      // Waiting gives up the mutex, so the other PC's requests can arrive and land in the
      // meantime.
      changed_.wait(lock, [&] { return held_[pc]->fate != Fate::kWaiting; });
      held.fate = held_[pc]->fate;
      held_[pc].reset();
    }
    base::HttpResponse response;
    if (held.fate == Fate::kDrop) {
      // The two kinds fail differently, so both ways an exchange notices failure are used: an HTTP
      // status for reads and a transport error for sends.
      if (held.post) {
        response.error = "Post \"copy\": connection reset by peer";
      } else {
        response.status = 503;
        response.body = R"({"error":"점검 중"})";
      }
      return response;
    }
    // A send takes effect when it is let through, not when it came, so the order of releases
    // decides which PC's copy stands.
    if (held.post) copy_ = held.payload;
    if (held.fate == Fate::kLoseAnswer) {
      response.error = "Post \"copy\": context deadline exceeded";
      return response;
    }
    response.status = 200;
    response.body = held.post ? "{}" : base::Json{{"data_json", held.payload}}.dump();
    return response;
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::string copy_;
  bool at_once_ = false;
  std::optional<Held> held_[2];
  // Both start as ended, since no exchange is under way.
  bool ended_[2] = {true, true};
};

// A student as the interleaving test compares it: name, grade, class and number by id.
using Seen = std::map<std::string, std::string>;

Seen seenOn(SessionProcess& pc) {
  return pc.secure.store()->with([](core::Connection& c) {
    Seen out;
    auto stmt = c.prepare("SELECT id, name, grade, class_num, student_number FROM local_students");
    while (stmt.step()) {
      out[stmt.text(0)] = stmt.text(1) + "/" + std::to_string(stmt.integer(2)) + "/" + std::to_string(stmt.integer(3)) +
                          "/" + std::to_string(stmt.integer(4));
    }
    return out;
  });
}

// Builds the same "name/grade/class/number" text as seenOn, for example "학생1/2/1/14", so a PC's
// roster and the copy compare as equal maps.
Seen seenInCopy(const std::string& copy) {
  Seen out;
  if (copy.empty()) return out;
  const base::Json document = base::Json::parse(copy);
  for (const auto& u : document["users"]) {
    out[u["id"].get<std::string>()] = u["name"].get<std::string>() + "/" + std::to_string(u["grade"].get<int>()) + "/" +
                                      std::to_string(u["class_num"].get<int>()) + "/" +
                                      std::to_string(u["number"].get<int>());
  }
  return out;
}

std::string idsOf(const std::set<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : " ") + id;
  return out;
}

std::string idsOf(const Seen& seen) {
  std::set<std::string> ids;
  for (const auto& [id, _] : seen) ids.insert(id);
  return idsOf(ids);
}

// Two PCs edit their rosters (students added, edited, deleted, whole classes deleted) while their
// exchanges overlap on a copy that reads slowly and drops sends, their answers and read-backs.
// Once both have exchanged twice in quiet, both rosters and the copy are one, holding every
// student added and not deleted, none of them as it was before an edit that PC had seen.
TEST_F(TwoPcsTest, RandomInterleavingsSettleOnOneRosterThatKeepsEveryStudentNotDeleted) {
  const char* fixed = std::getenv("KESTROWAN_ROSTER_SEED");
  const unsigned first = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  // A given seed replays that one schedule; without one, twelve consecutive seeds from a random
  // start are run, stopping after the first that fails.
  const int runs = fixed ? 1 : 12;
  SessionProcess* pcs[2] = {&proc(), &pc2_};
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    const unsigned seed = first + static_cast<unsigned>(run);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KESTROWAN_ROSTER_SEED replays it)");
    for (SessionProcess* pc : pcs) {
      pc->secure.store()->with([](core::Connection& c) {
        c.exec("DELETE FROM local_students");
        // The kept state has to go with the rows. If it stayed, the students of the last run would
        // look like deletions made on this PC.
        c.exec("DELETE FROM app_settings WHERE key = ?", core::kPersonalRosterCopyKey);
      });
    }
    std::mt19937 rng(seed);
    // Gives 0 to n - 1; n must not be 0, so edit() does not pick from an empty roster.
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    ScheduledCopy copy;
    ScheduledCopy::Client clients[2] = {{copy, 0}, {copy, 1}};
    std::unique_ptr<PersonalRosterSync> syncs[2];
    for (int i = 0; i < 2; ++i) {
      syncs[i] = std::make_unique<PersonalRosterSync>(pcs[i]->secure, clients[i], pcs[i]->endpoints,
                                                      pcs[i]->services.personal_profile);
    }
    std::thread exchanges[2];
    bool busy[2] = {false, false};
    // Ids added on either PC and deleted on neither. A deletion takes the id out even if the other
    // PC edits that student later without knowing, so the deletion is expected to win.
    std::set<std::string> expected;
    std::map<std::string, std::set<std::string>> superseded;
    // Counts up for ids and names alike, so an edited name differs from the names before it and an
    // old value cannot match by chance.
    int made = 0;

    const auto settle = [&](int pc) {
      if (copy.settle(pc)) return;
      exchanges[pc].join();
      busy[pc] = false;
    };
    // Out of ten: 0 to 3 add a student, 4 to 6 edit one, 7 and 8 delete one, 9 deletes a class; an
    // empty roster can only add. An edit may come while the same PC's exchange is held, as
    // requests are made outside the store's transaction.
    const auto edit = [&](int pc) {
      SessionProcess& p = *pcs[pc];
      const Seen here = seenOn(p);
      const size_t what = here.empty() ? 0 : pick(10);
      if (what < 4) {
        const std::string id = "s" + std::to_string(seed) + "_" + std::to_string(made++);
        p.secure.store()->with([&](core::Connection& c) {
          c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES (?, ?, ?, ?, ?)", id,
                 static_cast<int>(pick(30)), "학생" + std::to_string(made), static_cast<int>(1 + pick(2)),
                 static_cast<int>(1 + pick(2)));
        });
        expected.insert(id);
        return;
      }
      auto chosen = here.begin();
      std::advance(chosen, static_cast<long>(pick(here.size())));
      const std::string id = chosen->first;
      if (what < 7) {
        // What this PC showed is replaced: it must not come back.
        superseded[id].insert(chosen->second);
        p.secure.store()->with([&](core::Connection& c) {
          c.exec("UPDATE local_students SET name = ?, student_number = ? WHERE id = ?", "고침" + std::to_string(made++),
                 static_cast<int>(pick(30)), id);
        });
      } else if (what < 9) {
        p.secure.store()->with([&](core::Connection& c) { c.exec("DELETE FROM local_students WHERE id = ?", id); });
        expected.erase(id);
      } else {
        // "반 전체 삭제": the chosen student's whole class.
        p.secure.store()->with([&](core::Connection& c) {
          // The ids are read before the delete removes them, and from this PC's rows alone: a
          // classmate who has not reached this PC yet is not deleted and stays expected.
          auto rows = c.prepare(
              "SELECT id FROM local_students WHERE grade = (SELECT grade FROM local_students WHERE id = ?1) AND "
              "class_num = (SELECT class_num FROM local_students WHERE id = ?1)");
          rows.bindAll(id);
          while (rows.step()) expected.erase(rows.text(0));
          c.exec("DELETE FROM local_students WHERE grade = (SELECT grade FROM local_students WHERE id = ?1) AND "
                 "class_num = (SELECT class_num FROM local_students WHERE id = ?1)",
                 id);
        });
      }
    };

    for (int step = 0; step < 60; ++step) {
      const int pc = static_cast<int>(pick(2));
      // An idle PC edits on 0 to 2 and starts an exchange on the rest. A busy one edits on 0 to 2,
      // does nothing on 3 and 4, and has its held request decided on 5 to 9.
      const size_t action = pick(10);
      if (action < 3) {
        edit(pc);
      } else if (action < 5 || !busy[pc]) {
        if (busy[pc]) continue;
        const bool pushing = pick(2) == 0;
        copy.started(pc);
        busy[pc] = true;
        // pc and pushing are copied because they end with this step, while the thread runs on
        // through later ones.
        exchanges[pc] = std::thread([&, pc, pushing] {
          if (pushing) {
            syncs[pc]->PushPersonalSync();
          } else {
            syncs[pc]->PullPersonalSync();
          }
          copy.ended(pc);
        });
        // Returns once the exchange holds a request or is over. With each PC's thread parked like
        // this, the seed alone decides what happens next.
        settle(pc);
      } else {
        const size_t fate = pick(10);
        // Seven in ten are delivered and two dropped. The last one loses its answer if it is a
        // send; a read has nothing to store, so it is dropped.
        copy.release(pc, fate < 7   ? ScheduledCopy::Fate::kDeliver
                         : fate < 9 ? ScheduledCopy::Fate::kDrop
                                    : (copy.holdsPost(pc) ? ScheduledCopy::Fate::kLoseAnswer
                                                          : ScheduledCopy::Fate::kDrop));
        settle(pc);
      }
    }
    for (int pc = 0; pc < 2; ++pc) {
      // Letting one request through can bring the next, a read-back or another send, so this goes
      // on until the exchange ends and its thread is joined.
      while (busy[pc]) {
        copy.release(pc, ScheduledCopy::Fate::kDeliver);
        settle(pc);
      }
    }

    // The pulls below run on this thread, which could not release a request of its own while
    // blocked in it.
    copy.answerAtOnce();
    // One round is not enough: PC 0 pulls before PC 1 has sent its last changes and gets them only
    // in the second.
    for (int round = 0; round < 2; ++round) {
      for (int pc = 0; pc < 2; ++pc) {
        const PersonalSimpleResult result = syncs[pc]->PullPersonalSync();
        EXPECT_TRUE(result.success) << result.error;
      }
    }
    const Seen one = seenOn(*pcs[0]);
    EXPECT_EQ(seenOn(*pcs[1]), one);
    EXPECT_EQ(seenInCopy(copy.text()), one);
    EXPECT_EQ(idsOf(one), idsOf(expected));
    // An edited student must show its latest state or another that was not replaced. For a student
    // never edited, the lookup makes an empty set and the count is 0.
    for (const auto& [id, shown] : one) EXPECT_EQ(superseded[id].count(shown), 0u) << id << " is back at " << shown;
  }
}

TEST_F(TwoPcsTest, AStudentTheCopyHoldsWithoutAnIdGetsOneIdOnEveryPc) {
  {
    std::lock_guard lock(copy_mu_);
    copy_ = base::Json{{"users", {{{"name", "무아이디"}, {"grade", 3}, {"class_num", 2}}}}}.dump();
  }
  // The first pull makes an id and has to send it back, though the roster is otherwise the same as
  // the copy. If it did not, PC2 would make another id for the same student.
  ASSERT_TRUE(sync_.PullPersonalSync().success);
  ASSERT_TRUE(sync2_.PullPersonalSync().success);
  // Pulling again on PC1 shows that the id now in the copy is matched to its row and does not add
  // a second one.
  ASSERT_TRUE(sync_.PullPersonalSync().success);
  EXPECT_EQ(namesOn(proc()), "무아이디");
  EXPECT_EQ(namesOn(pc2_), "무아이디");
  EXPECT_EQ(namesInCopy(), "무아이디");
  EXPECT_EQ(seenOn(proc()), seenOn(pc2_)) << "one id on both";
}

}  // namespace
}  // namespace kestrowan::session
