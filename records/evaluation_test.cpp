/*
 * Checks Evaluations at three depths: through its own methods, through the raw table columns, and
 * through the bridge that takes JSON arguments. Comparing the decrypted list with the raw row
 * shows which fields are really encrypted at rest. Other tests insert rows by SQL, drop the table
 * or publish a crypto object without a key, to reach states that a normal save does not produce.
 */
#include "records/evaluation.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "records/bindings.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

class EvaluationsTest : public test_support::RecordsTest {
 protected:
  struct Raw {
    std::string evaluation_type, grade, feedback, created_at;
  };
  // Reads the columns as they lie in the table, without decrypting. A missing id is reported by
  // the EXPECT on step().
  Raw raw(const std::string& id) {
    return store().with([&](core::Connection& c) {
      core::Statement stmt =
          c.prepare("SELECT evaluation_type, grade, feedback, created_at FROM local_curriculum WHERE id = ?");
      stmt.bindAll(id);
      EXPECT_TRUE(stmt.step());
      return Raw{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)};
    });
  }
  // value() throws on nullopt, so a failed query ends the test instead of passing for an empty
  // list.
  std::vector<EvalRecord> listed() { return evaluations_.listEvaluations().value(); }

  Evaluations evaluations_{secure_};
};

TEST_F(EvaluationsTest, SavedEvaluationsReadBackDecryptedNewestFirstWithSecretsEncrypted) {
  evaluations_.SaveCurriculumEvaluation("s1", "국어", "1단원 수행평가", "상", 92,
                                        "[성취수준] 핵심을 파악함. [특이사항] 발표가 우수함.");
  // An empty grade and a score of 120 are both accepted; the checks below rely on this row for
  // them.
  evaluations_.SaveCurriculumEvaluation("s2", "수학", "서술형 평가", "", 120, "줄글 메모\n둘째 줄");
  evaluations_.SaveCurriculumEvaluation("s1", "과학", "실험 보고서", "하", 40, "");

  const auto rows = listed();
  ASSERT_EQ(rows.size(), 3u);
  // Saved within one second: the later save still comes first.
  EXPECT_EQ(rows[0].subject, "과학");
  EXPECT_EQ(rows[1].subject, "수학");
  EXPECT_EQ(rows[2].subject, "국어");

  EXPECT_EQ(rows[2].student_id, "s1");
  EXPECT_EQ(rows[2].evaluation_type, "1단원 수행평가");
  EXPECT_EQ(rows[2].score, 92);
  EXPECT_EQ(rows[2].grade, "상");
  EXPECT_EQ(rows[2].feedback, "[성취수준] 핵심을 파악함. [특이사항] 발표가 우수함.");
  EXPECT_EQ(rows[1].score, 120) << "no range is enforced";
  EXPECT_EQ(rows[1].grade, "");
  EXPECT_EQ(rows[1].feedback, "줄글 메모\n둘째 줄");
  EXPECT_EQ(rows[0].feedback, "");
  // A UUID in text form has 36 characters, hyphens included.
  EXPECT_EQ(rows[0].id.size(), 36u);
  EXPECT_NE(rows[0].id, rows[1].id);
  // A time such as 2025-03-02T01:02:03Z has 20 characters, with T at index 10 and Z at the end.
  // The form is checked because the value depends on the clock.
  EXPECT_EQ(rows[0].created_at.size(), 20u);
  EXPECT_EQ(rows[0].created_at.back(), 'Z');
  EXPECT_EQ(rows[0].created_at[10], 'T');

  const Raw stored = raw(rows[2].id);
  // Two checks per field are needed: the stored text differs from the plain one, and decrypting it
  // gives the plain one back. The first alone would also accept damaged data.
  EXPECT_NE(stored.evaluation_type, "1단원 수행평가");
  EXPECT_EQ(crypto().Decrypt(stored.evaluation_type), "1단원 수행평가");
  EXPECT_EQ(crypto().Decrypt(stored.grade), "상");
  EXPECT_NE(stored.grade, "상");
  EXPECT_EQ(crypto().Decrypt(stored.feedback), rows[2].feedback);
  EXPECT_EQ(raw(rows[1].id).grade, "") << "no level is stored empty, not as a ciphertext";
  // A fresh nonce per field: the same level encrypts differently each time.
  evaluations_.SaveCurriculumEvaluation("s3", "국어", "x", "상", 1, "y");
  // The newest evaluation is listed first, so index 0 is the one just saved for s3.
  EXPECT_NE(raw(listed()[0].id).grade, stored.grade);
}

TEST_F(EvaluationsTest, TheListAnswersInTheReadersWay) {
  // An empty table gives null, while a failed query further down gives []. The two cases must stay
  // distinct.
  EXPECT_TRUE(evaluations_.GetCurriculumEvaluations().is_null()) << "a query that found nothing";

  evaluations_.SaveCurriculumEvaluation("s1", "국어", "평가", "중", 70, "메모");
  const base::Json list = evaluations_.GetCurriculumEvaluations();
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  // Collected by iterating, so the order of the keys is checked as well as their names.
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "student_id", "subject", "evaluation_type", "score", "grade",
                                            "feedback", "created_at"}));
  EXPECT_TRUE(list[0]["score"].is_number_integer());

  // Dropping the table makes the next query fail while the store stays open, which is a different
  // path from having no store.
  store().with([](core::Connection& c) { c.exec("DROP TABLE local_curriculum"); });
  EXPECT_EQ(evaluations_.GetCurriculumEvaluations(), base::Json::array()) << "a failed query";
  EXPECT_NE(errorOf([&] { evaluations_.SaveCurriculumEvaluation("s1", "국어", "평가", "", 1, ""); }), "");
}

TEST_F(EvaluationsTest, UnreadableRowsAreLeftOutAndForeignValuesStayAsStored) {
  // Row a holds plain text where ciphertext is expected and is listed with those values unchanged.
  // Row b has a NULL created_at and is skipped.
  store().with([](core::Connection& c) {
    c.exec(
        "INSERT INTO local_curriculum (id, student_id, subject, evaluation_type, score, grade, feedback, created_at) "
        "VALUES ('a', 's1', '국어', 'not-a-ciphertext', 80, '상', 'plain', '2025-03-02 01:02:03')");
    c.exec(
        "INSERT INTO local_curriculum (id, student_id, subject, evaluation_type, score, grade, feedback, created_at) "
        "VALUES ('b', 's1', '국어', 'x', 80, '', 'y', NULL)");
  });
  const auto rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "a");
  EXPECT_EQ(rows[0].evaluation_type, "not-a-ciphertext");
  EXPECT_EQ(rows[0].grade, "상");
  EXPECT_EQ(rows[0].feedback, "plain");
  // The stored time is only reshaped: the blank becomes T and a Z is added, with no shift of the
  // hour.
  EXPECT_EQ(rows[0].created_at, "2025-03-02T01:02:03Z");
}

TEST_F(EvaluationsTest, DeleteRemovesOnlyThatEvaluation) {
  evaluations_.SaveCurriculumEvaluation("s1", "국어", "첫째", "", 10, "");
  evaluations_.SaveCurriculumEvaluation("s1", "국어", "둘째", "", 20, "");
  // With the newest first, index 1 of two rows is the earlier save.
  const std::string first = listed()[1].id;
  evaluations_.DeleteCurriculumEvaluation(first);
  // The second delete finds nothing, because the first has already removed the row.
  EXPECT_NO_THROW(evaluations_.DeleteCurriculumEvaluation(first)) << "no row is no error";
  EXPECT_NO_THROW(evaluations_.DeleteCurriculumEvaluation("never-stored"));
  const auto rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].evaluation_type, "둘째");
}

TEST_F(EvaluationsTest, WithoutAStoreReadersAnswerEmptyAndWritersFail) {
  core::SecureStore closed;
  Evaluations evaluations(closed);
  // The list itself reports the closed store as nullopt; only the JSON form turns that into an
  // empty array.
  EXPECT_FALSE(evaluations.listEvaluations().has_value());
  EXPECT_EQ(evaluations.GetCurriculumEvaluations(), base::Json::array());
  EXPECT_EQ(errorOf([&] { evaluations.SaveCurriculumEvaluation("s1", "국어", "평가", "상", 90, "메모"); }),
            "local db not initialized");
  EXPECT_EQ(errorOf([&] { evaluations.DeleteCurriculumEvaluation("x"); }), "local db not initialized");
}

TEST_F(EvaluationsTest, AnEncryptionFailureWritesNothing) {
  core::SecureStore keyless;
  // A default-constructed Crypto has no key, so Encrypt fails although the store published next is
  // open. This separates an encryption failure from a missing store.
  keyless.publishCrypto(std::make_shared<const core::Crypto>());
  keyless.publishStore(store_);
  Evaluations evaluations(keyless);
  EXPECT_NE(errorOf([&] { evaluations.SaveCurriculumEvaluation("s1", "국어", "평가", "상", 90, "메모"); }), "");
  // Counted in the fixture's store, the same one the keyless object was given.
  EXPECT_EQ(rows("local_curriculum"), 0);
}

// Through the bridge: the score must arrive as a JSON whole number, and a refused call stores nothing.
TEST_F(EvaluationsTest, TheBridgeRefusesAScoreThatIsNotAWholeNumber) {
  RecordsServices services(secure_, activity_log_, queue_, [] {});
  core::Binder binder;
  bindRecordsOperations(binder, services);
  // Puts the score into the argument array as raw JSON, so that a fraction, a quoted number or a
  // boolean reaches the bridge with its type intact.
  const auto save = [&](const std::string& score) {
    return binder.invoke("SaveCurriculumEvaluation", R"(["s1","국어","평가","",)" + score + R"(,"메모"])");
  };
  // 1e30 has no fraction but is far too large for an int, so it is refused along with the wrong
  // types.
  for (const char* refused : {"85.5", "\"85\"", "true", "1e30"}) {
    const auto outcome = save(refused);
    EXPECT_FALSE(outcome.ok) << refused;
  }
  EXPECT_EQ(rows("local_curriculum"), 0);

  EXPECT_TRUE(save("120").ok);
  // Whole numbers pass whatever their size relative to a usual score, negative ones included.
  EXPECT_TRUE(save("-5").ok);
  const auto list = binder.invoke("GetCurriculumEvaluations", "[]");
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.result.size(), 2u);
  // -5 was saved last and therefore comes first.
  EXPECT_EQ(list.result[0]["score"], -5);
  EXPECT_EQ(list.result[1]["score"], 120);

  const std::string id = list.result[0]["id"];
  EXPECT_TRUE(binder.invoke("DeleteCurriculumEvaluation", base::Json::array({id}).dump()).ok);
  // Two were saved and one deleted through the bridge, so exactly one row is left.
  EXPECT_EQ(rows("local_curriculum"), 1);
}

}  // namespace
}  // namespace kestrowan::records
