/*
 * Checks the template and results texts of a class and subject at two levels. The first fixture
 * calls the class directly and looks at the table rows as well, covering replacement, odd texts,
 * defaults, a missing or failing store, and merging, also from several threads. The second goes
 * through the bridge by method name with JSON arguments, which pins down the argument order and
 * what the page receives.
 */
#include "records/subject_sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "records/bound_records_test.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

class SubjectSentencesTest : public test_support::RecordsTest {
 protected:
  // "id|grade|class_num|subject|text" of every row of the table, in id order.
  std::vector<std::string> stored(const std::string& table, const std::string& column) {
    // A row comes out as subj_3_2_국어|3|2|국어|["두 번째"], so one comparison covers the id, the columns
    // it is built from and the text.
    return store().with([&](core::Connection& c) {
      std::vector<std::string> out;
      // Table and column names cannot be bound as parameters, so they are joined into the SQL; the
      // tests pass only literals.
      core::Statement stmt = c.prepare("SELECT id, grade, class_num, subject, " + column + ", updated_at FROM " +
                                       table + " ORDER BY id");
      while (stmt.step()) {
        // The time differs from run to run, so it is only checked for being set and is left out of
        // the returned text.
        EXPECT_FALSE(stmt.isNull(5)) << stmt.text(0);
        out.push_back(stmt.text(0) + "|" + std::to_string(stmt.integer(1)) + "|" + std::to_string(stmt.integer(2)) +
                      "|" + stmt.text(3) + "|" + stmt.text(4));
      }
      return out;
    });
  }

  // Holds a reference to the store of the base fixture, which is built before this member and
  // destroyed after it.
  SubjectSentences subjects_{secure_};
};

TEST_F(SubjectSentencesTest, RowIdsJoinGradeClassAndSubject) {
  EXPECT_EQ(subjectTemplateId(3, 2, "국어"), "subj_3_2_국어");
  EXPECT_EQ(subjectResultsId(3, 2, "국어"), "subj_res_3_2_국어");
  EXPECT_EQ(subjectTemplateId(1, 12, "기술·가정"), "subj_1_12_기술·가정");
}

// Three saves leave two rows, because the second hits the id of the first. Class 3-1 is saved last
// yet listed first, since the rows are ordered by id.
TEST_F(SubjectSentencesTest, TemplateSaveReplacesTheRowOfItsClassAndSubject) {
  subjects_.SaveSubjectTemplate(3, 2, "국어", R"(["첫 문장",""])");
  subjects_.SaveSubjectTemplate(3, 2, "국어", R"(["두 번째"])");
  subjects_.SaveSubjectTemplate(3, 1, "국어", R"(["3-1 문장"])");

  EXPECT_EQ(subjects_.GetSubjectTemplate(3, 2, "국어"), R"(["두 번째"])");
  EXPECT_EQ(subjects_.GetSubjectTemplate(3, 1, "국어"), R"(["3-1 문장"])");
  EXPECT_EQ(stored("local_subject_templates", "sentences_json"),
            (std::vector<std::string>{R"(subj_3_1_국어|3|1|국어|["3-1 문장"])", R"(subj_3_2_국어|3|2|국어|["두 번째"])"}));
}

// The row counts show that another subject gets its own row and that results never land in the
// template table.
TEST_F(SubjectSentencesTest, ResultsSaveReplacesTheRowOfItsClassAndSubject) {
  subjects_.SaveSubjectResults(3, 2, "국어", R"({"s1":"처음"})");
  subjects_.SaveSubjectResults(3, 2, "국어", R"({"s1":"수업에 성실히 참여함.","s2":"발표가 돋보임."})");
  subjects_.SaveSubjectResults(3, 2, "수학", R"({"s1":"계산이 정확함."})");

  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), R"({"s1":"수업에 성실히 참여함.","s2":"발표가 돋보임."})");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "수학"), R"({"s1":"계산이 정확함."})");
  EXPECT_EQ(rows("local_subject_results"), 2);
  EXPECT_EQ(rows("local_subject_templates"), 0);
}

// Covers a slash, a quote with SQL behind it, text that is not JSON, an empty subject with an
// empty text, and outer spaces. The quoted subject would break the statement if it were joined in
// instead of bound.
TEST_F(SubjectSentencesTest, TextsAndSubjectsAreStoredAsGiven) {
  struct Case {
    std::string subject;
    std::string text;
  };
  const Case cases[] = {
      {"제2외국어/한문", R"(["a"])"},
      {"기술·가정", R"(["b"])"},
      {"국어'; DROP TABLE local_subject_templates; --", R"(["c"])"},
      {"진로와 직업", "not json ["},
      {"", ""},
      {"과학", "  [\"앞뒤 공백\"]\n"},
  };
  // All cases are saved before any is read, so a case that overwrote the row of another would show
  // up below.
  for (const auto& c : cases) {
    subjects_.SaveSubjectTemplate(2, 4, c.subject, c.text);
    subjects_.SaveSubjectResults(2, 4, c.subject, c.text);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(subjects_.GetSubjectTemplate(2, 4, c.subject), c.text) << c.subject;
    EXPECT_EQ(subjects_.GetSubjectResults(2, 4, c.subject), c.text) << c.subject;
  }
  // This is the beginning of a saved subject; only an exact match may find a row.
  EXPECT_EQ(subjects_.GetSubjectTemplate(2, 4, "제2외국어"), "[]");
}

// The one saved row is missed in three ways: by another subject, by grade and class swapped, and
// by asking for results instead of the template.
TEST_F(SubjectSentencesTest, NothingSavedReadsAsTheEmptyDefaults) {
  subjects_.SaveSubjectTemplate(3, 2, "국어", R"(["문장"])");
  EXPECT_EQ(subjects_.GetSubjectTemplate(3, 2, "수학"), "[]");
  EXPECT_EQ(subjects_.GetSubjectTemplate(2, 3, "국어"), "[]");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), "{}");
}

// The store object here was never given a database, so saves must report that while reads stay
// quiet.
TEST_F(SubjectSentencesTest, WithoutAStoreSavesFailAndReadsGiveTheDefaults) {
  core::SecureStore none;
  const SubjectSentences subjects(none);
  EXPECT_EQ(errorOf([&] { subjects.SaveSubjectTemplate(3, 2, "국어", "[]"); }), "로컬 DB가 초기화되지 않았습니다");
  EXPECT_EQ(errorOf([&] { subjects.SaveSubjectResults(3, 2, "국어", "{}"); }), "로컬 DB가 초기화되지 않았습니다");
  EXPECT_EQ(subjects.GetSubjectTemplate(3, 2, "국어"), "[]");
  EXPECT_EQ(subjects.GetSubjectResults(3, 2, "국어"), "{}");
}

// Dropping the tables makes each statement fail while the store itself is still there, unlike the
// test above. Only the presence of an error is checked, not its words.
TEST_F(SubjectSentencesTest, AFailingStoreIsReturnedOnSaveAndReadsGiveTheDefaults) {
  subjects_.SaveSubjectTemplate(3, 2, "국어", R"(["문장"])");
  store().with([](core::Connection& c) {
    c.exec("DROP TABLE local_subject_templates");
    c.exec("DROP TABLE local_subject_results");
  });
  EXPECT_NE(errorOf([&] { subjects_.SaveSubjectTemplate(3, 2, "국어", "[]"); }), "");
  EXPECT_NE(errorOf([&] { subjects_.SaveSubjectResults(3, 2, "국어", "{}"); }), "");
  EXPECT_EQ(subjects_.GetSubjectTemplate(3, 2, "국어"), "[]");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), "{}");
}

// The expected text is compared character by character, so it also fixes the key order: a known
// student keeps the place, a new one is appended.
TEST_F(SubjectSentencesTest, MergingOneRemarkKeepsEveryOtherStudentsRemark) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // nothing: no row yet
    std::string student;
    std::string text;
    std::string after;
  };
  const Case cases[] = {
      {"no row yet", std::nullopt, "s1", "발표가 돋보임.", R"({"s1":"발표가 돋보임."})"},
      {"empty object", "{}", "s1", "a", R"({"s1":"a"})"},
      {"empty text", "", "s1", "a", R"({"s1":"a"})"},
      {"a new student goes last", R"({"s3":"셋째","s1":"첫째"})", "s2", "둘째", R"({"s3":"셋째","s1":"첫째","s2":"둘째"})"},
      {"a student's remark is replaced in its place", R"({"s3":"셋째","s1":"첫째"})", "s3", "새 평어",
       R"({"s3":"새 평어","s1":"첫째"})"},
      {"entries that are not remarks are kept", R"({"s1":"a","n":3,"x":null})", "s2", "b",
       R"({"s1":"a","n":3,"x":null,"s2":"b"})"},
  };
  for (const auto& c : cases) {
    // Clears the row of the previous case, so that the case without stored text really starts with
    // no row.
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM local_subject_results"); });
    if (c.stored) subjects_.SaveSubjectResults(3, 2, "국어", *c.stored);
    subjects_.MergeSubjectResult(3, 2, "국어", c.student, c.text);
    EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), c.after) << c.name;
    // Comparing the full list also proves that the merge left exactly one row, with its id and
    // columns filled in even when it created the row.
    EXPECT_EQ(stored("local_subject_results", "results_json"),
              std::vector<std::string>{"subj_res_3_2_국어|3|2|국어|" + c.after})
        << c.name;
  }
}

// Each neighbour differs from the merged row in one part only, the subject or the class, and holds
// the same student key, so a lookup that ignored that part would change it.
TEST_F(SubjectSentencesTest, MergingTouchesOnlyItsClassAndSubject) {
  subjects_.SaveSubjectResults(3, 2, "수학", R"({"s1":"수학"})");
  subjects_.SaveSubjectResults(3, 1, "국어", R"({"s1":"3-1"})");
  subjects_.MergeSubjectResult(3, 2, "국어", "s1", "국어");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "수학"), R"({"s1":"수학"})");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 1, "국어"), R"({"s1":"3-1"})");
  EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), R"({"s1":"국어"})");
}

// The first text does not parse at all; the others are valid JSON of another kind (array, null,
// number, string) and reach the object check.
TEST_F(SubjectSentencesTest, StoredResultsThatAreNotAnObjectAreRefusedAndLeftAsTheyAre) {
  for (const std::string text : {"not json {", R"(["s1"])", "null", "3", R"("s1")"}) {
    subjects_.SaveSubjectResults(3, 2, "국어", text);
    EXPECT_EQ(errorOf([&] { subjects_.MergeSubjectResult(3, 2, "국어", "s1", "a"); }),
              "저장된 교과 평어를 읽을 수 없어 새 평어를 더하지 못했습니다")
        << text;
    EXPECT_EQ(subjects_.GetSubjectResults(3, 2, "국어"), text);
  }
}

// The two halves fail at different points: the first before any transaction starts, the second at
// the read inside it.
TEST_F(SubjectSentencesTest, MergingWithoutOrWithAFailingStoreIsAnError) {
  core::SecureStore none;
  EXPECT_EQ(errorOf([&] { SubjectSentences(none).MergeSubjectResult(3, 2, "국어", "s1", "a"); }),
            "로컬 DB가 초기화되지 않았습니다");
  store().with([](core::Connection& c) { c.exec("DROP TABLE local_subject_results"); });
  EXPECT_NE(errorOf([&] { subjects_.MergeSubjectResult(3, 2, "국어", "s1", "a"); }), "");
}

// Two calls (read, then write back) lose remarks here; every student's remark must survive.
TEST_F(SubjectSentencesTest, ConcurrentMergesIntoOneRowLoseNoRemark) {
  constexpr int kThreads = 6;
  constexpr int kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = "s" + std::to_string(t) + "_" + std::to_string(i);
        subjects_.MergeSubjectResult(3, 2, "국어", id, "평어 " + id);
      }
    });
  }
  // Reading must wait until every thread is done, or the count below would be taken midway.
  for (auto& thread : threads) thread.join();
  const auto results = base::parseJson(subjects_.GetSubjectResults(3, 2, "국어"));
  // Stops the test here, since the lines below dereference the parsed value.
  ASSERT_TRUE(results && results->is_object());
  // 6 threads with 20 students each give 120 different keys, s0_0 to s5_19. A merge that wrote
  // back an outdated copy would leave fewer.
  EXPECT_EQ(results->size(), static_cast<size_t>(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string id = "s" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(base::jsonString(*results, id), "평어 " + id);
    }
  }
}

class BoundSubjectSentencesTest : public test_support::BoundRecordsTest {
 protected:
  // Builds the argument array from values of mixed types. The comma fold runs left to right, so
  // the array keeps the order of the call.
  template <typename... Args>
  static base::Json args(const Args&... values) {
    base::Json array = base::Json::array();
    (array.push_back(base::Json(values)), ...);
    return array;
  }
};

// Saves answer null and reads answer the stored text as a JSON string, not as a parsed array or
// object.
TEST_F(BoundSubjectSentencesTest, RoundTripThroughTheBridgeInThePagesArgumentOrder) {
  EXPECT_EQ(call("GetSubjectTemplate", args(3, 2, "국어")), "[]");
  EXPECT_EQ(call("GetSubjectResults", args(3, 2, "국어")), "{}");
  EXPECT_TRUE(call("SaveSubjectTemplate", args(3, 2, "국어", R"(["수업에 참여함.",""])")).is_null());
  EXPECT_TRUE(call("SaveSubjectResults", args(3, 2, "국어", R"({"s1":"발표가 돋보임."})")).is_null());
  EXPECT_EQ(call("GetSubjectTemplate", args(3, 2, "국어")), R"(["수업에 참여함.",""])");
  EXPECT_EQ(call("GetSubjectResults", args(3, 2, "국어")), R"({"s1":"발표가 돋보임."})");
  // Grade and class swapped must miss the row, which shows the two are not confused on the way in.
  EXPECT_EQ(call("GetSubjectResults", args(2, 3, "국어")), "{}");
  // Three arguments where the save takes four must be a failure, not a save with an empty text.
  failure("SaveSubjectTemplate", args(3, 2, "국어"));
}

// Student and text are both strings, so only the resulting object shows that they arrive in the
// right order: s1 becomes the key, placed after the existing s2.
TEST_F(BoundSubjectSentencesTest, MergeTakesClassSubjectStudentAndText) {
  EXPECT_TRUE(call("SaveSubjectResults", args(3, 2, "국어", R"({"s2":"둘째"})")).is_null());
  EXPECT_TRUE(call("MergeSubjectResult", args(3, 2, "국어", "s1", "늦게 온 평어함.")).is_null());
  EXPECT_EQ(call("GetSubjectResults", args(3, 2, "국어")), R"({"s2":"둘째","s1":"늦게 온 평어함."})");
  failure("MergeSubjectResult", args(3, 2, "국어", "s1"));
}

}  // namespace
}  // namespace kestrowan::records
