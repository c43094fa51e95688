/*
 * Checks the opinion operations by what they answer and by what they leave in the tables.
 * Operations are called by name with JSON arguments, while the fixture's helpers read or change
 * rows with direct SQL, to see sealed text and to set times. The last test also builds Opinions on
 * secure stores of its own, taking away first the key and then everything, and ends by dropping
 * the tables so that queries fail.
 */
#include "records/opinion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "records/bound_records_test.h"

namespace kestrowan::records {
namespace {

using core::test_support::returnedError;
using test_support::kUuidV4;

class OpinionsTest : public test_support::BoundRecordsTest {
 protected:
  // Returns the column without decrypting it, or "" when no row has the id. The table name is
  // joined into the SQL because a bound parameter cannot stand for a table.
  std::string storedContent(const std::string& table, const std::string& id) {
    return store().with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT content FROM " + table + " WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? stmt.text(0) : std::string();
    });
  }
  // Gives a row a known time, so that tests of order and of renewed times need not wait for the
  // clock.
  void setCreatedAt(const std::string& table, const std::string& id, const std::string& when) {
    store().with([&](core::Connection& c) {
      c.exec("UPDATE " + table + " SET created_at = ? WHERE id = ?", when, id);
    });
  }
  // Finds a student's entry by id because GetOpinionRecords promises no order. Without a match it
  // gives JSON null.
  static base::Json entryOf(const base::Json& list, const std::string& student_id) {
    for (const auto& entry : list) {
      if (entry["student_id"] == student_id) return entry;
    }
    return nullptr;
  }
};

TEST_F(OpinionsTest, CurrentTextsUpsertOneRowPerStudentKeepingItsIdWithTheTextEncrypted) {
  EXPECT_TRUE(call("GetOpinionRecords", base::Json::array()).is_null()) << "no rows reads as null";

  // Outer blanks and an inner line break would show any trimming or reformatting on the way in or
  // out.
  const std::string first = "  수업 시간에 적극적으로 참여함.\n발표를 즐김.  ";
  call("SaveOpinionRecord", {"local_1", first});
  call("SaveOpinionRecord", {"s2", "다른 학생의 의견임."});
  base::Json list = call("GetOpinionRecords", base::Json::array());
  ASSERT_EQ(list.size(), 2u);
  const base::Json saved = entryOf(list, "local_1");
  EXPECT_EQ(saved["content"], first) << "stored as given, not trimmed";
  EXPECT_THAT(saved["id"].get<std::string>(), ::testing::MatchesRegex(kUuidV4));
  std::vector<std::string> keys;
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  // This is the order of the record's fields, not the alphabetical one, so sorted keys would fail
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "student_id", "content", "created_at"}));

  const std::string id = saved["id"];
  const std::string sealed = storedContent("local_opinions", id);
  // Looks for one word of the text in the stored column; the next check shows that the column
  // still opens to the whole text.
  EXPECT_EQ(sealed.find("수업"), std::string::npos);
  EXPECT_EQ(crypto().Decrypt(sealed), first);

  // A second save for the student replaces the text and moves the time, but not the id.
  setCreatedAt("local_opinions", id, "2026-03-02 08:00:00");
  // The row was just set back to 08:00, so a save that left created_at alone would be caught
  // below.
  call("SaveOpinionRecord", {"local_1", "고친 내용임."});
  list = call("GetOpinionRecords", base::Json::array());
  ASSERT_EQ(list.size(), 2u);
  const base::Json again = entryOf(list, "local_1");
  EXPECT_EQ(again["id"], id);
  EXPECT_EQ(again["content"], "고친 내용임.");
  EXPECT_NE(again["created_at"], "2026-03-02T08:00:00Z");
  EXPECT_EQ(again["created_at"].get<std::string>().back(), 'Z');
  EXPECT_NE(storedContent("local_opinions", id), sealed);
  // Three saves for two students leave two rows, since the third one updated the first.
  EXPECT_EQ(rows("local_opinions"), 2);
  EXPECT_EQ(rows("local_opinion_histories"), 0) << "saving does not archive";
}

// First the two entries of s1 tie or nearly tie in time, then they get set times, and last one is
// deleted while the entry of s2 must stay.
TEST_F(OpinionsTest, HistoriesReadNewestFirstPerStudentAndDeleteOneByOne) {
  EXPECT_TRUE(call("GetOpinionHistories", {"s1"}).is_null());
  call("SaveOpinionHistory", {"s1", "첫 초안임."});
  call("SaveOpinionHistory", {"s1", "둘째 초안임."});
  call("SaveOpinionHistory", {"s2", "남의 초안임."});

  base::Json list = call("GetOpinionHistories", {"s1"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["content"], "둘째 초안임.") << "the later archive first within one second";
  EXPECT_EQ(list[1]["content"], "첫 초안임.");
  // Each archive call makes a row with its own id, also for the same student.
  EXPECT_NE(list[0]["id"], list[1]["id"]);
  EXPECT_THAT(list[0]["id"].get<std::string>(), ::testing::MatchesRegex(kUuidV4));
  EXPECT_EQ(crypto().Decrypt(storedContent("local_opinion_histories", list[1]["id"])), "첫 초안임.");
  EXPECT_EQ(storedContent("local_opinion_histories", list[1]["id"]).find("초안"), std::string::npos);

  // Time decides over insertion order.
  setCreatedAt("local_opinion_histories", list[0]["id"], "2026-03-02 08:00:00");
  // The entry archived first now has the later time, so 09:00 must put it ahead of the 08:00 entry
  // although its rowid is lower.
  setCreatedAt("local_opinion_histories", list[1]["id"], "2026-03-02 09:00:00");
  list = call("GetOpinionHistories", {"s1"});
  EXPECT_EQ(list[0]["content"], "첫 초안임.");
  // The stored form with a blank comes back with "T" and "Z", the clock time unchanged.
  EXPECT_EQ(list[0]["created_at"], "2026-03-02T09:00:00Z");

  // The list was read again after the times changed, so its first entry is now the first draft.
  call("DeleteOpinionHistory", {list[0]["id"].get<std::string>()});
  // Must neither throw nor remove another row.
  call("DeleteOpinionHistory", {"unknown-id"});
  list = call("GetOpinionHistories", {"s1"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["content"], "둘째 초안임.");
  EXPECT_EQ(call("GetOpinionHistories", {"s2"}).size(), 1u);
}

// Rows with a missing column are left out; text that does not open is shown as stored.
TEST_F(OpinionsTest, ReadersSkipBrokenRowsAndPassUnopenedTextThrough) {
  // Direct inserts make rows that the save calls would not: the explicit NULL overrides the
  // column's default, and the Korean texts are stored unsealed.
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_opinions (id, student_id, content, created_at) VALUES ('o1', 's1', 'x', NULL)");
    c.exec("INSERT INTO local_opinions (id, student_id, content) VALUES ('o2', 's2', '암호화 전 의견')");
    c.exec("INSERT INTO local_opinion_histories (id, student_id, content, created_at) VALUES ('h1', 's1', 'x', NULL)");
    c.exec("INSERT INTO local_opinion_histories (id, student_id, content) VALUES ('h2', 's1', '옛 기록')");
  });
  const base::Json list = call("GetOpinionRecords", base::Json::array());
  // Only o2 is left. Its content was never encrypted, so the reader must hand it out as it stands.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["content"], "암호화 전 의견");
  const base::Json history = call("GetOpinionHistories", {"s1"});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["content"], "옛 기록");
}

// Takes things away in three stages: a store without a key, no store at all, then a store whose
// tables are gone.
TEST_F(OpinionsTest, WithoutStoreOrKeyNothingIsWritten) {
  core::SecureStore keyless;
  keyless.publishCrypto(std::make_shared<const core::Crypto>());
  // This is the fixture's own store, so the row counts below look at the very tables a save would
  // have reached.
  keyless.publishStore(store_);
  Opinions no_key(keyless);
  EXPECT_THROW(no_key.SaveOpinionRecord("s1", "내용"), core::OpError);
  EXPECT_THROW(no_key.SaveOpinionHistory("s1", "내용"), core::OpError);
  EXPECT_EQ(rows("local_opinions"), 0);
  EXPECT_EQ(rows("local_opinion_histories"), 0);

  // Nothing is published here, so readers answer "[]" while the writers, deletion included, report
  // the error.
  core::SecureStore closed;
  Opinions no_store(closed);
  EXPECT_EQ(base::dumpJson(no_store.GetOpinionRecords()), "[]");
  EXPECT_EQ(base::dumpJson(no_store.GetOpinionHistories("s1")), "[]");
  for (const auto& run : std::vector<std::function<void()>>{[&] { no_store.SaveOpinionRecord("s1", "c"); },
                                                            [&] { no_store.SaveOpinionHistory("s1", "c"); },
                                                            [&] { no_store.DeleteOpinionHistory("i"); }}) {
    EXPECT_EQ(returnedError(run), "local db not initialized");
  }

  // The store stays open and only its statements fail, which is a different path from a missing
  // store.
  store().with([](core::Connection& c) {
    c.exec("DROP TABLE local_opinions");
    c.exec("DROP TABLE local_opinion_histories");
  });
  EXPECT_EQ(base::dumpJson(call("GetOpinionRecords", base::Json::array())), "[]") << "a failed query reads as empty";
  EXPECT_EQ(base::dumpJson(call("GetOpinionHistories", {"s1"})), "[]");
  // Writers must report a failed statement; only the presence of a text is checked, not its
  // wording.
  EXPECT_FALSE(failure("SaveOpinionRecord", {"s1", "c"}).empty());
  EXPECT_FALSE(failure("SaveOpinionHistory", {"s1", "c"}).empty());
  EXPECT_FALSE(failure("DeleteOpinionHistory", {"h"}).empty());
}

}  // namespace
}  // namespace kestrowan::records
