// The teacher's records on a full disk: every writer answers in Korean, with SQLite's words as
// the cause, and nothing half-written stays behind.
#include <gtest/gtest.h>

#include <string>

#include "core/store_failure.h"
#include "core/test_stores.h"
#include "records/attendance.h"
#include "records/counseling.h"
#include "records/opinion.h"
#include "records/records_test_support.h"
#include "records/todo.h"

namespace kestrowan::records {
namespace {

using StoreFullTest = test_support::RecordsTest;

TEST_F(StoreFullTest, WritersGiveTheKoreanFailureWithTheCause) {
  putStudent("s1", 3, 2, 7);
  // Enough text that no row fits in the pages already there.
  const std::string note(20000, 'n');
  Attendance attendance(secure_);
  Counseling counseling(secure_);
  Opinions opinions(secure_);
  TodoList todos(secure_);
  core::test_support::fillTheDisk(store());
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* table;
  };
  const std::vector<Case> cases = {
      {"attendance", [&] { attendance.SaveAttendanceRecord("s1", "2025-03-04", "질병결석", note); }, "local_attendance"},
      {"counselling", [&] { counseling.SaveCounselingRecord("s1", "2025-03-04T00:00:00.000Z", "학업", note); },
       "local_counseling"},
      {"opinion", [&] { opinions.SaveOpinionRecord("s1", note); }, "local_opinions"},
      {"todo", [&] { todos.SaveTodoItem(note, note, "personal", 0); }, "local_todos"},
  };
  for (const auto& c : cases) {
    const std::string error = errorOf(c.call);
    EXPECT_EQ(error, std::string(core::kStoreFullText) + " (database or disk is full)") << c.name;
    EXPECT_EQ(rows(c.table), 0) << c.name;
  }
}

}  // namespace
}  // namespace kestrowan::records
