/*
 * Tests the counselling notes at two levels: through the bound operations for what a caller sees,
 * and by direct SQL for what the table really holds. Comparing the two shows that only the text is
 * encrypted and that updates and deletes stay within their row. The last test builds Counseling
 * objects on secure stores that lack a key or a store, to reach the failure paths that the
 * fixture's complete store cannot.
 */
#include "records/counseling.h"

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

class CounselingTest : public test_support::BoundRecordsTest {
 protected:
  struct Row {
    std::string date, type, content;
  };
  // Reads the columns as stored, without decryption. An unknown id gives a Row of empty strings.
  Row stored(const std::string& id) {
    return store().with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT date, type, content FROM local_counseling WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? Row{stmt.text(0), stmt.text(1), stmt.text(2)} : Row{};
    });
  }
  // Sets the insertion time by hand, since notes saved in quick succession may get the same one.
  void setCreatedAt(const std::string& id, const std::string& when) {
    store().with([&](core::Connection& c) { c.exec("UPDATE local_counseling SET created_at = ? WHERE id = ?", when, id); });
  }
};

TEST_F(CounselingTest, NotesRoundTripWithOnlyTheTextEncrypted) {
  const std::string text = "교우 관계가 원만함.\n\n📎 첨부파일:\n- [사진.png](http://127.0.0.1:5200/api/core/files/f1)";
  call("SaveCounselingRecord", {"s1", "2026-03-02T00:00:00.000Z", "[생활] 교우관계", text});
  call("SaveCounselingRecord", {"s1", "2026-03-05T00:00:00.000Z", "학업", "수학 과제를 성실히 함"});
  // A note of another student with the newest date; it would come first if the query did not
  // filter by student.
  call("SaveCounselingRecord", {"s2", "2026-03-09T00:00:00.000Z", "가정", "다른 학생"});

  const base::Json list = call("GetCounselingRecords", {"s1"});
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["type"], "학업") << "newest date first";
  EXPECT_EQ(list[1]["type"], "[생활] 교우관계");
  EXPECT_EQ(list[1]["content"], text);
  EXPECT_EQ(list[1]["student_id"], "s1");
  EXPECT_EQ(list[1]["date"], "2026-03-02T00:00:00.000Z");

  std::vector<std::string> keys;
  for (const auto& [key, value] : list[1].items()) keys.push_back(key);
  // The keys have to appear in the order in which the record lists its fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "student_id", "date", "type", "content", "created_at"}));
  const std::string id = list[1]["id"];
  EXPECT_THAT(id, testing::MatchesRegex(kUuidV4));
  EXPECT_THAT(list[1]["created_at"].get<std::string>(), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));

  const Row row = stored(id);
  EXPECT_EQ(row.date, "2026-03-02T00:00:00.000Z");
  EXPECT_EQ(row.type, "[생활] 교우관계");
  // Looks for a piece of the plain text in the stored column; the next check shows that the column
  // still decrypts to the whole note.
  EXPECT_EQ(row.content.find("교우"), std::string::npos) << "the text is stored encrypted";
  EXPECT_EQ(crypto().Decrypt(row.content), text);
}

TEST_F(CounselingTest, UpdateAndDeleteTouchOnlyTheirRow) {
  call("SaveCounselingRecord", {"s1", "2026-03-02T00:00:00.000Z", "학업", "처음"});
  call("SaveCounselingRecord", {"s1", "2026-03-01T00:00:00.000Z", "진로", "그대로"});
  const base::Json before = call("GetCounselingRecords", {"s1"});
  // Index 0 is the note of 2 March, because the list starts with the newest date. Its new date of
  // 1 April keeps it first, so the untouched note is still found at index 1 after the update.
  const std::string id = before[0]["id"];
  const std::string sealed_before = stored(id).content;

  call("UpdateCounselingRecord", {id, "2026-04-01T00:00:00.000Z", "가정", "고친 내용"});
  const Row row = stored(id);
  EXPECT_EQ(row.date, "2026-04-01T00:00:00.000Z");
  EXPECT_EQ(row.type, "가정");
  EXPECT_NE(row.content, sealed_before);
  EXPECT_EQ(crypto().Decrypt(row.content), "고친 내용");
  EXPECT_EQ(call("GetCounselingRecords", {"s1"})[1]["content"], "그대로");

  // Neither call may fail or change the row count, as an id without a row is no error.
  call("UpdateCounselingRecord", {"no-such-id", "2026-04-01T00:00:00.000Z", "가정", "x"});
  call("DeleteCounselingRecord", {"no-such-id"});
  EXPECT_EQ(rows("local_counseling"), 2);

  call("DeleteCounselingRecord", {id});
  const base::Json after = call("GetCounselingRecords", {"s1"});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["content"], "그대로");
}

// Same day: the later insertion first. Unreadable rows are left out; text that does not open is
// shown as stored. A student without notes reads as null.
TEST_F(CounselingTest, ReadingOrdersTiesSkipsBrokenRowsAndTellsNoneApart) {
  call("SaveCounselingRecord", {"s1", "2026-03-02T00:00:00.000Z", "학업", "먼저"});
  call("SaveCounselingRecord", {"s1", "2026-03-02T00:00:00.000Z", "학업", "나중"});
  const base::Json two = call("GetCounselingRecords", {"s1"});
  // The note listed first gets the earlier time and the second the later one. The order must
  // therefore flip, whichever way the two came out before.
  setCreatedAt(two[0]["id"], "2026-03-02 08:00:00");
  setCreatedAt(two[1]["id"], "2026-03-02 09:00:00");
  const base::Json ordered = call("GetCounselingRecords", {"s1"});
  EXPECT_EQ(ordered[0]["id"], two[1]["id"]);
  EXPECT_EQ(ordered[0]["created_at"], "2026-03-02T09:00:00Z");

  // The row n1 has the newest date but no insertion time, so it must be missing, not first. The
  // row old holds plain text in the encrypted column and must be shown as it is. That makes three
  // notes, with old last because its date is the earliest.
  store().with([](core::Connection& c) {
    c.exec("INSERT INTO local_counseling (id, student_id, date, type, content, created_at) "
           "VALUES ('n1', 's1', '2026-05-01', '학업', 'x', NULL)");
    c.exec("INSERT INTO local_counseling (id, student_id, date, type, content) "
           "VALUES ('old', 's1', '2026-01-01', '기타', '암호화 전 기록')");
  });
  const base::Json list = call("GetCounselingRecords", {"s1"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["content"], "암호화 전 기록");

  EXPECT_TRUE(call("GetCounselingRecords", {"nobody"}).is_null());
}

TEST_F(CounselingTest, WithoutStoreOrKeyNothingIsWritten) {
  // This store shares the fixture's open database but has a Crypto object that was given no key,
  // so only the encryption can fail.
  core::SecureStore keyless;
  keyless.publishCrypto(std::make_shared<const core::Crypto>());
  keyless.publishStore(store_);
  Counseling no_key(keyless);
  EXPECT_THROW(no_key.SaveCounselingRecord("s1", "2026-03-02T00:00:00.000Z", "학업", "내용"), core::OpError);
  EXPECT_THROW(no_key.UpdateCounselingRecord("x", "2026-03-02T00:00:00.000Z", "학업", "내용"), core::OpError);
  // The table is still empty, so the failure came before the insert.
  EXPECT_EQ(rows("local_counseling"), 0);

  // Nothing is published here, so there is no store at all. Reading gives an empty list, while
  // each of the three writers reports the same error.
  core::SecureStore closed;
  Counseling no_store(closed);
  EXPECT_EQ(base::dumpJson(no_store.GetCounselingRecords("s1")), "[]");
  for (const auto& run : std::vector<std::function<void()>>{
           [&] { no_store.SaveCounselingRecord("s1", "d", "t", "c"); },
           [&] { no_store.UpdateCounselingRecord("i", "d", "t", "c"); },
           [&] { no_store.DeleteCounselingRecord("i"); }}) {
    EXPECT_EQ(returnedError(run), "local db not initialized");
  }

  // With the table gone the store is still open but its statements fail, which is a different path
  // from having no store.
  store().with([](core::Connection& c) { c.exec("DROP TABLE local_counseling"); });
  EXPECT_EQ(base::dumpJson(call("GetCounselingRecords", {"s1"})), "[]") << "a failed query reads as empty";
  // Only the presence of an error is checked, as its wording comes from the database.
  EXPECT_FALSE(failure("SaveCounselingRecord", {"s1", "d", "t", "c"}).empty());
}

}  // namespace
}  // namespace kestrowan::records
