/*
 * Checks that names leave a text as numbered placeholders and come back in the answer, then checks
 * where the list of names comes from. The table test hands the map made by maskPrompt straight to
 * restorePrompt, so both directions are tried together; two smaller tests look at numbering across
 * texts and at the sort that decides it. The StudentNamesFromStore tests put rows into a student
 * table and read them through StoreStudentNames.
 */
#include "ai/name_masking.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ai/ai_test_support.h"
#include "ai/student_names.h"

namespace kestrowan::ai {
namespace {

// One round trip: maskPrompt must turn names and prompt into masked and map, and restorePrompt
// must turn answer into restored. The answer is a text of its own, so it may repeat, drop or
// misspell placeholders.
struct MaskCase {
  const char* what;
  std::vector<std::string> names;
  std::string prompt;
  std::string masked;
  RestoreMap map;
  // A model's answer to the masked prompt, and what the teacher must see.
  std::string answer;
  std::string restored;
};

TEST(NameMasking, MaskAndRestoreTable) {
  const std::vector<MaskCase> cases = {
      {"several students, numbered in the order of the name list (longest first)",
       {"이서연", "김민수"},
       "김민수와 이서연은 짝이다. 김민수는 발표를 잘한다.",
       "[학생2]와 [학생1]은 짝이다. [학생2]는 발표를 잘한다.",
       {{"[학생1]", "이서연"}, {"[학생2]", "김민수"}},
       "[학생2] 학생과 [학생1] 학생 모두 성실함.",
       "김민수 학생과 이서연 학생 모두 성실함."},
      {"a name inside a longer word is masked there and restored there",
       {"한결"},
       "한결같은 태도의 한결이",
       "[학생1]같은 태도의 [학생1]이",
       {{"[학생1]", "한결"}},
       "[학생1]같은 [학생1]",
       "한결같은 한결"},
      {"a name that is the start of a longer one: the longer goes first",
       {"김민", "김민수"},
       "김민수와 김민이 함께 김민수를 도왔다",
       "[학생1]와 [학생2]이 함께 [학생1]를 도왔다",
       {{"[학생1]", "김민수"}, {"[학생2]", "김민"}},
       "[학생1]와 [학생2]",
       "김민수와 김민"},
      {"a name that is not in the prompt gets no number",
       {"박지호", "최하은"},
       "최하은의 장점",
       "[학생1]의 장점",
       {{"[학생1]", "최하은"}},
       "[학생1]의 장점은 배려",
       "최하은의 장점은 배려"},
      {"placeholders the answer split oddly: blanks inside, a line break, numbers 1 and 10",
       {"가나다", "나다라", "다라마", "라마바", "마바사", "바사아", "사아자", "아자차", "자차카", "차카타"},
       "가나다 나다라 다라마 라마바 마바사 바사아 사아자 아자차 자차카 차카타",
       "[학생1] [학생2] [학생3] [학생4] [학생5] [학생6] [학생7] [학생8] [학생9] [학생10]",
       {{"[학생1]", "가나다"},
        {"[학생2]", "나다라"},
        {"[학생3]", "다라마"},
        {"[학생4]", "라마바"},
        {"[학생5]", "마바사"},
        {"[학생6]", "바사아"},
        {"[학생7]", "사아자"},
        {"[학생8]", "아자차"},
        {"[학생9]", "자차카"},
        {"[학생10]", "차카타"}},
       "[학생 1], [ 학생10 ], [학생\n2]와 [학생10]; [학생1",
       "가나다, 차카타, 나다라와 차카타; [학생1"},
      {"bracketed text the map does not hold stays",
       {"김민수"},
       "[참고] 김민수",
       "[참고] [학생1]",
       {{"[학생1]", "김민수"}},
       "[참고] [학생1] [학생7] [학생01] [[학생1]]",
       "[참고] 김민수 [학생7] [학생01] [김민수]"},
      {"a student named like the placeholder word never breaks a placeholder",
       {"김학생", "학생"},
       "김학생과 학생",
       "[학생1]과 [학생2]",
       {{"[학생1]", "김학생"}, {"[학생2]", "학생"}},
       "[학생1]과 [학생2]",
       "김학생과 학생"},
      {"no names", {}, "김민수", "김민수", {}, "[학생1]", "[학생1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto masked = maskPrompt(c.prompt, c.names);
    EXPECT_EQ(masked.text, c.masked);
    EXPECT_EQ(masked.restore_map, c.map);
    // Restores with the map maskPrompt produced, not with c.map, so a wrong number also shows
    // here. In the ten-name row "[ 학생10 ]" must give 차카타, not the name of number 1, and the
    // unclosed "[학생1" stays as written.
    EXPECT_EQ(restorePrompt(c.answer, masked.restore_map), c.restored);
    // The masked prompt itself always comes back whole.
    EXPECT_EQ(restorePrompt(masked.text, masked.restore_map), c.prompt);
  }
}

TEST(NameMasking, SystemAndUserTextShareOneNumbering) {
  // Both names have three characters, so the sort leaves them as given: 김민수 takes 1 and 이서연 takes
  // 2, although 이서연 comes first in the texts.
  const auto masked = maskTexts({"이서연 담임의 지시", "김민수와 이서연"}, {"김민수", "이서연"});
  // Numbers follow the name order over both texts, and a name is replaced in every text.
  EXPECT_EQ(masked.texts[0], "[학생2] 담임의 지시");
  EXPECT_EQ(masked.texts[1], "[학생1]와 [학생2]");
  EXPECT_EQ(masked.restore_map.size(), 2u);
}

TEST(NameMasking, SortPutsLongerNamesFirstByCharacters) {
  // Byte length would rank "Anna" (4 bytes) above "김민" (6 bytes) the other way round.
  std::vector<std::string> names = {"김민", "남궁민수", "Anna", "이서연"};
  // Position 0 swaps 김민 (2) with 남궁민수 (4), position 1 swaps 김민 with Anna (4), and position 2 swaps
  // it with 이서연 (3). Anna equals 남궁민수 in length, so it does not displace it.
  sortNames(names);
  EXPECT_EQ(names[0], "남궁민수");
  EXPECT_EQ(names[1], "Anna");
  EXPECT_EQ(names[2], "이서연");
  EXPECT_EQ(names[3], "김민");
}

class StudentNamesFromStore : public test_support::AiFixture {};

// Five rows leave two names: the duplicate collapses, blanks are trimmed, and the inactive student
// is left out. The single character 박 is dropped too; masking ignores word boundaries, so it would
// match inside unrelated words.
TEST_F(StudentNamesFromStore, ActiveTrimmedDistinctNamesOfTwoOrMoreCharacters) {
  addStudent("김민수");
  addStudent("김민수");
  addStudent("  이서연 ");
  addStudent("박");
  addStudent("최하은", false);
  StoreStudentNames source(secure_);
  auto names = source.getStudentNames();
  // Sorted here so that the test does not depend on the order in which the store returns the
  // names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"김민수", "이서연"}));
}

TEST_F(StudentNamesFromStore, EveryStudentTheRosterListsAsActiveIsMasked) {
  // The roster reads any non-zero flag as active; a name it lists must never go out unmasked.
  secure_.store()->with([](core::Connection& c) {
    // The flags are 2, 0 and NULL. A filter of is_active = 1 would lose 정다온 and let that name out;
    // NULL counts as inactive, like 0.
    c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, is_active) VALUES "
           "('p1', 1, '정다온', 3, 2, 2), ('p2', 2, '한결', 3, 2, 0), ('p3', 3, '윤슬', 3, 2, NULL)");
  });
  EXPECT_EQ(StoreStudentNames(secure_).getStudentNames(), (std::vector<std::string>{"정다온"}));
}

TEST_F(StudentNamesFromStore, OlderTableWithoutActiveFlagIsReadWhole) {
  // A second database beside the fixture's own, because this test needs a local_students table
  // that has no is_active column.
  auto store = std::shared_ptr<core::Store>(core::Store::open(root() / "old.db"));
  store->with([](core::Connection& c) {
    c.execScript("CREATE TABLE local_students (id TEXT, name TEXT NOT NULL);"
                 "INSERT INTO local_students VALUES ('1', '김민수'), ('2', '');");
  });
  core::SecureStore old;
  old.publishStore(store);
  EXPECT_EQ(StoreStudentNames(old).getStudentNames(), (std::vector<std::string>{"김민수"}));
  // With no store published the list is empty and nothing is thrown.
  EXPECT_TRUE(StoreStudentNames(core::SecureStore()).getStudentNames().empty());
}

}  // namespace
}  // namespace kestrowan::ai
