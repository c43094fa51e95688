/*
 * Runs AiLog against a temporary database with working encryption, covering the round trip, order
 * and limit, deletion and failures. The fixture publishes a key and a store into secure_, and log_
 * holds a reference to that object, so a test can swap the key midway and the next call uses the
 * new one. Assertions read either the decrypted list or, through column(), the raw stored text.
 */
#include "ai/ai_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::ai {
namespace {

using core::test_support::returnedError;

class AiLogTest : public core::test_support::TempProfile {
 protected:
  AiLogTest() {
    secure_.publishCrypto(std::make_shared<const core::Crypto>(std::string(core::kKeySize, 'k')));
    secure_.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(root() / "secure_local.db")));
  }
  core::Store& store() { return *secure_.store(); }
  // The column name is joined into the SQL because a placeholder can stand only for a value; the
  // id is bound. "<missing>" tells an absent row from a stored empty text.
  std::string column(const std::string& id, const std::string& name) {
    return store().with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT " + name + " FROM local_ai_logs WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? stmt.text(0) : std::string("<missing>");
    });
  }

  // Must be declared before log_, which is initialized with a reference to it.
  core::SecureStore secure_;
  AiLog log_{secure_};
};

TEST_F(AiLogTest, EntriesAreStoredEncryptedAndListedDecrypted) {
  log_.SaveAILog("behavior_opinion", "김민수 학생의 관찰 기록", "김민수 학생은 성실합니다.");
  log_.SaveAILog("general", "", "");

  const auto logs = log_.GetAILogs();
  ASSERT_EQ(logs.size(), 2u);
  // The entries are picked by prompt_type, so this test does not depend on the list order.
  const AILog& opinion = logs[0].prompt_type == "behavior_opinion" ? logs[0] : logs[1];
  const AILog& empty = logs[0].prompt_type == "general" ? logs[0] : logs[1];
  EXPECT_EQ(opinion.input_data, "김민수 학생의 관찰 기록");
  EXPECT_EQ(opinion.generated_content, "김민수 학생은 성실합니다.");
  // A UUID written with its hyphens has 36 characters.
  EXPECT_EQ(opinion.id.size(), 36u);
  // The expected form, such as 2025-01-01T16:39:00Z, has 20 characters.
  EXPECT_EQ(opinion.created_at.size(), 20u) << opinion.created_at;
  EXPECT_EQ(opinion.created_at.back(), 'Z');
  EXPECT_EQ(empty.input_data, "");
  EXPECT_EQ(empty.generated_content, "");

  // On disk the texts are ciphertext; the empty ones stay empty.
  EXPECT_EQ(column(opinion.id, "input_data").find("김민수"), std::string::npos);
  EXPECT_EQ(column(opinion.id, "generated_content").find("김민수"), std::string::npos);
  EXPECT_EQ(secure_.crypto()->Decrypt(column(opinion.id, "input_data")), "김민수 학생의 관찰 기록");
  EXPECT_EQ(column(empty.id, "input_data"), "");
  EXPECT_EQ(column(opinion.id, "prompt_type"), "behavior_opinion");

  // The JSON keys come in the order given to KESTROWAN_RECORD, and comparing the whole text pins
  // that order along with the names.
  EXPECT_EQ(base::dumpJson(base::Json(empty)),
            R"({"id":")" + empty.id + R"(","prompt_type":"general","input_data":"","generated_content":"",)"
            R"("created_at":")" + empty.created_at + R"("})");
}

TEST_F(AiLogTest, TheListHoldsTheFiftyNewestAndAPlainLegacyRowAsItIs) {
  store().with([](core::Connection& c) {
    // Row i is stamped 1000 - i minutes after midnight: row1 gets minute 999, which is 16:39, and
    // row51 gets minute 949, which is 15:49. Fifty-one rows are one more than the limit, so row51
    // is the one left out.
    for (int i = 1; i <= 51; ++i) {
      // Distinct times, the oldest inserted last, so the order cannot come from insertion alone.
      c.exec("INSERT INTO local_ai_logs (id, prompt_type, input_data, generated_content, created_at) "
             "VALUES (?, 'legacy', ?, ?, datetime('2025-01-01', ? || ' minutes'))",
             "row" + std::to_string(i), "예전 입력 " + std::to_string(i), "예전 출력", std::to_string(1000 - i));
    }
  });
  const auto logs = log_.GetAILogs();
  ASSERT_EQ(logs.size(), 50u);
  EXPECT_EQ(logs.front().id, "row1");
  EXPECT_EQ(logs.back().id, "row50");
  // Comparing the times as text works because they share one fixed-width format in UTC.
  for (size_t i = 1; i < logs.size(); ++i) EXPECT_GT(logs[i - 1].created_at, logs[i].created_at);
  EXPECT_EQ(logs.front().input_data, "예전 입력 1") << "text written before encryption comes back unchanged";
  EXPECT_EQ(logs.front().created_at, "2025-01-01T16:39:00Z");
  EXPECT_EQ(core::test_support::countRows(store(), "local_ai_logs"), 51) << "the oldest stays stored";
}

TEST_F(AiLogTest, EntriesSavedWithinOneSecondListTheLaterFirst) {
  for (const char* kind : {"first", "second", "third"}) log_.SaveAILog(kind, "in", "out");
  // Gives all three rows the same time, so only the rowid part of the sort can decide the order.
  store().with([](core::Connection& c) { c.exec("UPDATE local_ai_logs SET created_at = '2025-03-02 09:00:00'"); });
  const auto logs = log_.GetAILogs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0].prompt_type, "third");
  EXPECT_EQ(logs[2].prompt_type, "first");
}

TEST_F(AiLogTest, DeleteRemovesOneEntryAndAnUnknownIdIsNoFailure) {
  log_.SaveAILog("a", "1", "1");
  log_.SaveAILog("b", "2", "2");
  const auto logs = log_.GetAILogs();
  ASSERT_EQ(logs.size(), 2u);
  log_.DeleteAILog(logs[0].id);
  EXPECT_NO_THROW(log_.DeleteAILog("no-such-id"));
  // The id is bound as a value, so the quotes are plain characters and match no row. Were it
  // joined into the SQL, the condition would hold for every row and the size check below would
  // fail.
  EXPECT_NO_THROW(log_.DeleteAILog("' OR '1'='1"));
  const auto left = log_.GetAILogs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, logs[1].id);
}

TEST_F(AiLogTest, WithoutAStoreOrAKeyWritesFailAndTheListIsEmpty) {
  // Nothing is published here, so the writes throw from require() while the list gets no handle
  // and returns empty.
  core::SecureStore closed;
  AiLog without_store(closed);
  for (const auto& write : {std::function<void()>([&] { without_store.SaveAILog("a", "b", "c"); }),
                            std::function<void()>([&] { without_store.DeleteAILog("x"); })}) {
    EXPECT_EQ(returnedError(write), "local db not initialized");
  }
  EXPECT_TRUE(without_store.GetAILogs().empty());

  // A store whose key is missing: encryption fails and nothing is stored.
  secure_.publishCrypto(std::make_shared<const core::Crypto>());
  // The store is still open at this point, so the row count below can show that the failed
  // encryption stopped the insert.
  EXPECT_THROW(log_.SaveAILog("a", "비밀", "출력"), core::OpError);
  EXPECT_EQ(core::test_support::countRows(store(), "local_ai_logs"), 0);

  // A query that fails degrades to an empty list.
  secure_.publishCrypto(std::make_shared<const core::Crypto>(std::string(core::kKeySize, 'k')));
  // With the key back and a save that succeeds, the dropped table is the only thing left that can
  // make the list fail.
  log_.SaveAILog("a", "b", "c");
  store().with([](core::Connection& c) { c.exec("DROP TABLE local_ai_logs"); });
  EXPECT_TRUE(log_.GetAILogs().empty());
}

}  // namespace
}  // namespace kestrowan::ai
