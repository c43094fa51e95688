/*
 * Tests the curriculum readers against tables in three states: empty, filled by direct SQL and
 * dropped. The fixture fills the tables itself with fill(), which a test calls only after it has
 * checked the empty case. The expected JSON differs by state: null when nothing matches, an array
 * of rows when something does, and an empty array when there is no store or the query fails.
 */
#include "records/curriculum.h"

#include <gtest/gtest.h>

#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

class CurriculumReferenceTest : public test_support::RecordsTest {
 protected:
  // Reference rows the way an outside import leaves them.
  void fill() {
    // The older version goes in first, so a list in insertion order would fail the newest-first
    // test.
    store().with([](core::Connection& c) {
      c.exec(
          "INSERT INTO local_curriculum_versions (id, revision, applies_grade_years, notice_date, source_url, "
          "created_at) VALUES ('v2015', '2015 개정', '2018~', '2015-09-23', 'https://example.invalid/2015', "
          "'2024-01-01 00:00:00')");
      c.exec(
          "INSERT INTO local_curriculum_versions (id, revision, applies_grade_years, notice_date, source_url, "
          "created_at) VALUES ('v2022', '2022 개정', '2024~', '2022-12-22', '', '2025-01-01 00:00:00')");
      core::Statement stmt = c.prepare(
          "INSERT INTO local_curriculum_standards (achievement_code, version_id, subject, grade_band, area_name, "
          "content) VALUES (?, 'v2022', ?, ?, ?, ?)");
      const std::vector<std::array<const char*, 4>> rows = {
          {"[4국01-01]", "국어", "초등학교", "듣기·말하기"},
          {"[4수01-01]", "수학", "초등학교", "수와 연산"},
          {"[9국01-01]", "국어", "중학교", "듣기·말하기"},
          {"[9과01-01]", "과학", "중학교", "운동과 에너지"},
          {"[10국01-01]", "국어", "고등학교", "듣기·말하기"},
      };
      // One prepared statement serves all five rows. It is reset after each run so that the next
      // row can be bound and run.
      for (const auto& r : rows) {
        stmt.bindAll(r[0], r[1], r[2], r[3], std::string(r[0]) + " 내용");
        stmt.run();
        stmt.reset();
      }
    });
  }

  // Sorted because the query promises no order. JSON null gives an empty vector, just as an empty
  // array would, so a test that must tell these apart has to look at the JSON itself.
  static std::vector<std::string> codes(const base::Json& list) {
    std::vector<std::string> out;
    if (list.is_array()) {
      for (const auto& s : list) out.push_back(s["achievement_code"]);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  CurriculumReference reference_{secure_};
};

TEST_F(CurriculumReferenceTest, StandardsFilterBySubjectAndSchoolLevelOnlyWhenGiven) {
  EXPECT_TRUE(reference_.GetCurriculumStandards("", "").is_null()) << "tables never filled";
  EXPECT_TRUE(reference_.GetCurriculumStandards("국어", "중학교").is_null());
  fill();

  struct Case {
    const char* subject;
    const char* grade_band;
    std::vector<std::string> codes;  // sorted; empty means JSON null
  };
  // The expected codes are in the byte order that codes() sorts by, so "[10" comes before "[4"
  // because 1 is less than 4.
  const std::vector<Case> cases = {
      {"", "중학교", {"[9과01-01]", "[9국01-01]"}},
      {"국어", "", {"[10국01-01]", "[4국01-01]", "[9국01-01]"}},
      {"국어", "초등학교", {"[4국01-01]"}},
      {"", "", {"[10국01-01]", "[4국01-01]", "[4수01-01]", "[9과01-01]", "[9국01-01]"}},
      {"수학", "고등학교", {}},
      {"영어", "", {}},
      // Values are matched exactly, never as patterns.
      {"%", "", {}},
      {"", "중학교' OR '1'='1", {}},
  };
  for (const auto& c : cases) {
    const base::Json result = reference_.GetCurriculumStandards(c.subject, c.grade_band);
    // codes() would give an empty vector for [] as well, so the null is checked directly; [] here
    // would mean a failed query.
    if (c.codes.empty()) {
      EXPECT_TRUE(result.is_null()) << c.subject << "/" << c.grade_band << ": " << result.dump();
    } else {
      EXPECT_EQ(codes(result), c.codes) << c.subject << "/" << c.grade_band;
    }
  }

  const base::Json one = reference_.GetCurriculumStandards("과학", "중학교");
  ASSERT_EQ(one.size(), 1u);
  // Compares the whole text, which also fixes the order of the keys.
  EXPECT_EQ(one[0].dump(),
            R"({"achievement_code":"[9과01-01]","version_id":"v2022","subject":"과학","grade_band":"중학교",)"
            R"("area_name":"운동과 에너지","content":"[9과01-01] 내용"})");
}

TEST_F(CurriculumReferenceTest, VersionsComeNewestFirstWithTheirTimesInUtc) {
  EXPECT_TRUE(reference_.GetCurriculumVersions().is_null());
  fill();
  const base::Json versions = reference_.GetCurriculumVersions();
  ASSERT_EQ(versions.size(), 2u);
  // The stored 2025-01-01 00:00:00 comes out in RFC 3339 form with a Z. The empty source_url stays
  // an empty string and does not cause the row to be skipped.
  EXPECT_EQ(versions[0].dump(),
            R"({"id":"v2022","revision":"2022 개정","applies_grade_years":"2024~","notice_date":"2022-12-22",)"
            R"("source_url":"","created_at":"2025-01-01T00:00:00Z"})");
  EXPECT_EQ(versions[1]["id"], "v2015");
}

TEST_F(CurriculumReferenceTest, RowsWithAMissingValueAreLeftOut) {
  fill();
  // The added standard matches the filter used below, so only its NULL area name can keep it out.
  // The added version has a NULL source_url and must not raise the count above the two rows of
  // fill().
  store().with([](core::Connection& c) {
    c.exec(
        "INSERT INTO local_curriculum_standards (achievement_code, version_id, subject, grade_band, area_name, content) "
        "VALUES ('[9국02-01]', 'v2022', '국어', '중학교', NULL, '내용')");
    c.exec("INSERT INTO local_curriculum_versions (id, revision, applies_grade_years, source_url) "
           "VALUES ('v2009', '2009 개정', '2011~', NULL)");
  });
  EXPECT_EQ(codes(reference_.GetCurriculumStandards("국어", "중학교")), std::vector<std::string>{"[9국01-01]"});
  EXPECT_EQ(reference_.GetCurriculumVersions().size(), 2u);
}

TEST_F(CurriculumReferenceTest, WithoutAStoreOrTablesTheReadersAnswerAnEmptyList) {
  // Nothing was published to this secure store, so the readers stop before any query.
  core::SecureStore closed;
  CurriculumReference reference(closed);
  EXPECT_EQ(reference.GetCurriculumStandards("국어", ""), base::Json::array());
  EXPECT_EQ(reference.GetCurriculumVersions(), base::Json::array());

  store().with([](core::Connection& c) {
    c.exec("DROP TABLE local_curriculum_achievement_levels");
    c.exec("DROP TABLE local_curriculum_standards");
    c.exec("DROP TABLE local_curriculum_versions");
  });
  // The store is open but the query fails, and the answer is [] again. With the tables present but
  // empty it would be null.
  EXPECT_EQ(reference_.GetCurriculumStandards("", ""), base::Json::array());
  EXPECT_EQ(reference_.GetCurriculumVersions(), base::Json::array());
}

}  // namespace
}  // namespace kestrowan::records
