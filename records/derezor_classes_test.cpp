/*
 * Runs DerezorClasses against the fixture's store and checks three things together: the listed
 * JSON, the row counts and the activity log. Rows are mostly created through InsertDerezorClass
 * itself, so its defaults and cuts are part of what the listings prove. The last test swaps in a
 * store with nothing published to reach the error path.
 */
#include "records/derezor_classes.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

using test_support::ActivityEntry;

class DerezorClassesTest : public test_support::RecordsTest {
 protected:
  // Keeps references to the fixture's store and log, which as base class members are built before
  // it and destroyed after it.
  DerezorClasses classes_{secure_, activity_log_};
};

TEST_F(DerezorClassesTest, AddingTheSameClassAgainReplacesItsRole) {
  classes_.InsertDerezorClass(R"({"grade":3,"class_num":2,"role":"homeroom","school_year":0,"label":""})");
  // Leaves out school_year, which reads as 0 and so meets the first insert on the same grade,
  // class and year. One row remains, with the new role and label, while the log keeps both
  // additions.
  classes_.InsertDerezorClass(R"({"grade":3,"class_num":2,"role":"subject","label":"과학"})");

  EXPECT_EQ(classes_.GetDerezorClasses(),
            R"([{"class_num":2,"grade":3,"id":"0_3_2","label":"과학","role":"subject","school_year":0}])");
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{{"class.add", "class", "0_3_2", "3학년 2반 (homeroom)"},
                                                    {"class.add", "class", "0_3_2", "3학년 2반 (subject)"}}));
}

TEST_F(DerezorClassesTest, OnlyTheExactSubjectRoleIsKept) {
  const struct {
    const char* role_json;
    const char* stored;
  } cases[] = {{R"("subject")", "subject"}, {R"("Subject")", "homeroom"}, {R"("SUBJECT")", "homeroom"},
               {R"("")", "homeroom"},       {"null", "homeroom"},         {"1", "homeroom"}};
  int grade = 1;
  for (const auto& c : cases) {
    // Each case gets its own grade. With a shared one, every insert would replace the row before
    // it and a single class would remain.
    classes_.InsertDerezorClass(R"({"grade":)" + std::to_string(grade++) + R"(,"class_num":1,"role":)" + c.role_json + "}");
  }
  const auto listed = base::Json::parse(classes_.GetDerezorClasses());
  // Stops the test on a wrong count, before the loop uses the same index for both lists.
  ASSERT_EQ(listed.size(), std::size(cases));
  // The list is sorted by grade and the grades were given out in case order, so listed[i] belongs
  // to cases[i].
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i]["role"], cases[i].stored) << cases[i].role_json;
}

TEST_F(DerezorClassesTest, ListsTheLaterYearFirstThenByGradeAndClass) {
  EXPECT_EQ(classes_.GetDerezorClasses(), "[]");
  // The year 2025.7 is cut to 2025. Class 9 must come before class 10, which a sort by text would
  // reverse, and the class without a year gets 0 and lands last.
  for (const char* json : {R"({"grade":3,"class_num":2,"school_year":2024})", R"({"grade":3,"class_num":2,"school_year":2025.7})",
                           R"({"grade":1,"class_num":10,"school_year":2025})", R"({"grade":1,"class_num":9,"school_year":2025})",
                           R"({"grade":6,"class_num":1})"}) {
    classes_.InsertDerezorClass(json);
  }
  std::vector<std::string> ids;
  for (const auto& c : base::Json::parse(classes_.GetDerezorClasses())) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"2025_1_9", "2025_1_10", "2025_3_2", "2024_3_2", "0_6_1"}));
}

TEST_F(DerezorClassesTest, GradeAndClassAboveZeroAreRequired) {
  // Number texts such as "3" count as missing here, because numberFieldOrZero does not read digits
  // out of texts as safeIntField does. The grade 0.5 is cut to 0.
  for (const char* json : {R"({"class_num":2})", R"({"grade":3})", R"({"grade":0,"class_num":2})",
                           R"({"grade":3,"class_num":-1})", R"({"grade":"3","class_num":"2"})", R"({"grade":0.5,"class_num":1})"}) {
    EXPECT_EQ(errorOf([&] { classes_.InsertDerezorClass(json); }), "grade/class_num required") << json;
  }
  // An array fails earlier, in parseObjectText, so only the presence of an error is checked and
  // not the grade message.
  EXPECT_NE(errorOf([&] { classes_.InsertDerezorClass("[3, 2]"); }), "");
  EXPECT_EQ(rows("local_derezor_classes"), 0);
  EXPECT_TRUE(activity().empty());
}

TEST_F(DerezorClassesTest, RemovingAClassLeavesItsStudents) {
  putStudent("s1", 3, 2, 1);
  classes_.InsertDerezorClass(R"({"grade":3,"class_num":2})");
  classes_.DeleteDerezorClass("0_3_2");
  // Removing an unknown id passes without an error and still leaves its own entry in the log.
  classes_.DeleteDerezorClass("no-such-class");

  EXPECT_EQ(classes_.GetDerezorClasses(), "[]");
  EXPECT_EQ(rows("local_students"), 1);
  EXPECT_EQ(activity(), (std::vector<ActivityEntry>{{"class.add", "class", "0_3_2", "3학년 2반 (homeroom)"},
                                                    {"class.remove", "class", "0_3_2", ""},
                                                    {"class.remove", "class", "no-such-class", ""}}));
}

TEST_F(DerezorClassesTest, WithoutStore) {
  // Nothing is published to this store, so every operation fails at its first step, before input
  // is parsed or SQL runs.
  core::SecureStore closed;
  DerezorClasses classes(closed, activity_log_);
  EXPECT_EQ(errorOf([&] { classes.InsertDerezorClass(R"({"grade":3,"class_num":2})"); }), "local DB uninitialized");
  EXPECT_EQ(errorOf([&] { classes.GetDerezorClasses(); }), "local DB uninitialized");
  EXPECT_EQ(errorOf([&] { classes.DeleteDerezorClass("0_3_2"); }), "local DB uninitialized");
}

}  // namespace
}  // namespace kestrowan::records
