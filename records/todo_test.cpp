#include "records/todo.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "base/time_format.h"
#include "core/op_error.h"
#include "records/records_test_support.h"

namespace kestrowan::records {
namespace {

class TodoTest : public test_support::RecordsTest {
 protected:
  // Adds an item and gives it a creation time, so the newest-first order is fixed.
  std::string add(const std::string& title, const std::string& scope, bool completed, const std::string& created_at,
                  const std::string& checklist = "[]") {
    // The save returns no id, so the row is looked up afterwards by the highest rowid, which is
    // the row just inserted as long as nothing else inserts in between.
    todos_.SaveTodoItemWithChecklist(title, "", scope, checklist, 0);
    return store().with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT id FROM local_todos ORDER BY rowid DESC LIMIT 1");
      stmt.step();
      const std::string id = stmt.text(0);
      c.exec("UPDATE local_todos SET created_at = ?, is_completed = ? WHERE id = ?", created_at, completed ? 1 : 0, id);
      return id;
    });
  }

  // The column name is joined into the SQL because a parameter can stand for a value but not for a
  // name. A missing row and a NULL column both give nullopt, so callers that need to tell them
  // apart must check the row some other way.
  std::optional<std::string> raw(const std::string& id, const std::string& column) {
    return store().with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT " + column + " FROM local_todos WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? stmt.optText(0) : std::nullopt;
    });
  }

  // Titles listed, or nullopt when the answer is JSON null.
  std::optional<std::vector<std::string>> titles(const std::string& scope, const std::string& status) {
    // Keeps null apart from an empty array: null becomes nullopt, while "[]" becomes an empty
    // vector, so a test can tell "nothing matches" from "no store or a failed query".
    const base::Json listed = todos_.GetTodos(scope, status);
    if (listed.is_null()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : listed) out.push_back(item["title"]);
    return out;
  }

  // The integer column is read as text, hence "1"; a missing row compares as false.
  bool completed(const std::string& id) { return raw(id, "is_completed") == "1"; }

  // Refers to the base fixture's secure_ rather than holding a copy, so crypto that a test
  // publishes there later is what the next call uses.
  TodoList todos_{secure_};
};

TEST_F(TodoTest, SavedItemRoundTripsEncryptedWithItsKeysInOrder) {
  const std::string checklist = checklistText({{"신청서 배부", false}, {"회신 취합", true}, {"명단 제출", false}});
  EXPECT_EQ(checklist, R"([{"text":"신청서 배부","done":false},{"text":"회신 취합","done":true},)"
                       R"({"text":"명단 제출","done":false}])");
  // The leading space and the line break are there to show that the text survives unchanged.
  todos_.SaveTodoItemWithChecklist(" 체험학습 신청서", "3월 8일까지\n학년부에 제출", "school", checklist, 2);

  const base::Json listed = todos_.GetTodos("all", "all");
  ASSERT_EQ(listed.size(), 1u);
  const base::Json& item = listed[0];
  std::vector<std::string> keys;
  for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
  // due_date is missing from the keys because a new item has none and the record leaves out an
  // empty one.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "description", "scope", "priority", "is_completed",
                                            "created_at", "checklist"}));
  const std::string id = item["id"];
  EXPECT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 layout of a UUID, index 14 is the first character of the third group (8 + 1
  // + 4 + 1), which holds the version; 4 is the random kind.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(item["title"], " 체험학습 신청서");  // as given, not trimmed
  EXPECT_EQ(item["description"], "3월 8일까지\n학년부에 제출");
  EXPECT_EQ(item["scope"], "school");
  EXPECT_EQ(item["priority"], 2);
  EXPECT_EQ(item["is_completed"], false);
  EXPECT_EQ(item["checklist"], checklist);
  EXPECT_TRUE(base::parseTimestamp(item["created_at"].get<std::string>()));
  EXPECT_EQ(item["created_at"].get<std::string>().back(), 'Z');

  // Title, description and checklist are stored encrypted; the scope in clear, no due date.
  for (const auto& [column, clear] : {std::pair{"title", " 체험학습 신청서"},
                                      {"description", "3월 8일까지\n학년부에 제출"}, {"checklist", checklist.c_str()}}) {
    const std::string stored = raw(id, column).value_or("");
    EXPECT_EQ(stored.find("체험"), std::string::npos) << column;
    // This check matters for the description and the checklist, which do not contain the word
    // searched for above.
    EXPECT_NE(stored, clear) << column;
    EXPECT_EQ(crypto().Decrypt(stored), clear) << column;
  }
  EXPECT_EQ(raw(id, "scope"), "school");
  // nullopt means NULL here, not a missing row, since the scope of the same id was just read.
  EXPECT_EQ(raw(id, "due_date"), std::nullopt);

  // The page's add: an empty checklist "[]" and the priority it passes.
  todos_.SaveTodoItem("알림장 작성", "", "personal", 0);
  // The personal filter leaves out the school item saved first, so the new item is the only one
  // listed.
  const base::Json both = todos_.GetTodos("personal", "all");
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0]["checklist"], "[]");
  EXPECT_EQ(both[0]["description"], "");
  EXPECT_EQ(both[0]["priority"], 0);
}

TEST_F(TodoTest, RowsOfOlderVersionsAndOddRows) {
  // Two of these four rows have a creation time that is NULL or does not parse, and the listing
  // must skip them without failing. The clear text of the others must come back as it is.
  store().with([](core::Connection& c) {
    // Written in clear before fields were encrypted, without a checklist, with a due date.
    c.exec(
        "INSERT INTO local_todos (id, title, description, scope, due_date, created_at, checklist) "
        "VALUES ('old', '예전 할 일', '', 'personal', '2026-03-02', '2026-03-01 09:00:00', NULL)");
    c.exec(
        "INSERT INTO local_todos (id, title, description, scope, created_at) "
        "VALUES ('no-time', 'x', '', 'personal', NULL)");
    c.exec(
        "INSERT INTO local_todos (id, title, description, scope, created_at) "
        "VALUES ('bad-time', 'x', '', 'personal', 'yesterday')");
    c.exec(
        "INSERT INTO local_todos (id, title, description, scope, due_date, created_at) "
        "VALUES ('empty-due', '빈 날짜', '', 'personal', '', '2026-02-01 09:00:00')");
  });
  // Comparing the whole text also fixes the key order. "old" comes first because March is later
  // than February, its NULL checklist reads as "", and the empty due date of the last row drops
  // the key just as a NULL one would.
  EXPECT_EQ(base::dumpJson(todos_.GetTodos("all", "all")),
            R"([{"id":"old","title":"예전 할 일","description":"","scope":"personal","priority":0,)"
            R"("is_completed":false,"due_date":"2026-03-02","created_at":"2026-03-01T09:00:00Z","checklist":""},)"
            R"({"id":"empty-due","title":"빈 날짜","description":"","scope":"personal","priority":0,)"
            R"("is_completed":false,"created_at":"2026-02-01T09:00:00Z","checklist":""}])");
}

TEST_F(TodoTest, FiltersByScopeAndStatusNewestFirst) {
  // Creation times rise by a day with each call, so the newest-first order is the reverse of the
  // order here.
  add("개인-진행", "personal", false, "2026-03-01 09:00:00");
  add("학교-완료", "school", true, "2026-03-02 09:00:00");
  add("학교-진행", "school", false, "2026-03-03 09:00:00");
  add("개인-완료", "personal", true, "2026-03-04 09:00:00");
  add("다른범위", "class", false, "2026-03-05 09:00:00");  // any scope text is kept as given

  using Titles = std::optional<std::vector<std::string>>;
  struct Case {
    const char* scope;
    const char* status;
    Titles expected;
  };
  const Case cases[] = {
      {"all", "all", Titles({"다른범위", "개인-완료", "학교-진행", "학교-완료", "개인-진행"})},
      {"school", "active", Titles({"학교-진행"})},
      {"school", "completed", Titles({"학교-완료"})},
      {"personal", "all", Titles({"개인-완료", "개인-진행"})},
      {"all", "active", Titles({"다른범위", "학교-진행", "개인-진행"})},
      {"all", "completed", Titles({"개인-완료", "학교-완료"})},
      {"class", "all", Titles({"다른범위"})},
      {"all", "done", std::nullopt},       // an unknown status matches nothing
      {"all", "", std::nullopt},
      {"School", "all", std::nullopt},     // the scope must match exactly
      {"", "all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(c.scope, c.status), c.expected) << c.scope << "/" << c.status;
}

TEST_F(TodoTest, ChecklistUpdatesReplaceTheStoredText) {
  const std::string id = add("상담 주간", "school", false, "2026-03-01 09:00:00",
                             checklistText({{"일정 안내", false}, {"자료 준비", false}}));
  const std::string ticked = checklistText({{"일정 안내", true}, {"자료 준비", false}});
  todos_.UpdateTodoChecklist(id, ticked);
  // Index 0 is enough because the table holds a single item.
  EXPECT_EQ(todos_.GetTodos("all", "all")[0]["checklist"], ticked);
  EXPECT_EQ(crypto().Decrypt(raw(id, "checklist").value_or("")), ticked);
  EXPECT_EQ(raw(id, "checklist")->find("일정"), std::string::npos);

  // Stored as given, JSON or not; the page shows such a text as no checklist.
  todos_.UpdateTodoChecklist(id, "not json");
  EXPECT_EQ(todos_.GetTodos("all", "all")[0]["checklist"], "not json");

  // An unknown id is no error and touches nothing.
  todos_.UpdateTodoChecklist("missing", ticked);
  // The count shows that the update did not insert a row for the unknown id.
  EXPECT_EQ(rows("local_todos"), 1);
  EXPECT_EQ(todos_.GetTodos("all", "all")[0]["checklist"], "not json");
}

TEST_F(TodoTest, ToggleFlipsAndAnUnknownIdIsTheNoRowsError) {
  const std::string id = add("출석부 확인", "personal", false, "2026-03-01 09:00:00");
  todos_.ToggleTodoItem(id);
  EXPECT_TRUE(completed(id));
  todos_.ToggleTodoItem(id);
  EXPECT_FALSE(completed(id));

  // A value other than 1 counts as not completed, so it becomes 1.
  store().with([&](core::Connection& c) { c.exec("UPDATE local_todos SET is_completed = 7 WHERE id = ?", id); });
  // With 7 stored the item is active, so no completed item is left and the answer is null.
  EXPECT_EQ(titles("all", "completed"), std::nullopt);
  // The CASE turns whatever is not 1 into 1, so a single toggle brings the odd value back into the
  // normal pair of 0 and 1.
  todos_.ToggleTodoItem(id);
  EXPECT_TRUE(completed(id));

  EXPECT_EQ(errorOf([&] { todos_.ToggleTodoItem("deleted-meanwhile"); }), "sql: no rows in result set");
}

TEST_F(TodoTest, TogglesAtTheSameMomentEachFlipOnce) {
  const std::string id = add("동시 토글", "personal", false, "2026-03-01 09:00:00");
  // Two threads make 2 × 101 = 202 flips, an even number, so the item ends as active. If one flip
  // were lost, 201 would remain and the item would end as completed.
  constexpr int kPerThread = 101;  // 202 flips in all: back where it started
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) todos_.ToggleTodoItem(id);
    });
  }
  // Joining comes before the check so that every flip has been made, and it keeps id and the
  // fixture alive while the threads use them by reference.
  for (auto& t : threads) t.join();
  EXPECT_FALSE(completed(id));
  // One more flip shows that the item still toggles, so the result above does not come from a flag
  // that never changed.
  todos_.ToggleTodoItem(id);
  EXPECT_TRUE(completed(id));
}

TEST_F(TodoTest, DeletesOneOrASetInOneTransaction) {
  const std::string a = add("a", "personal", true, "2026-03-01 09:00:00");
  const std::string b = add("b", "school", true, "2026-03-02 09:00:00");
  const std::string c = add("c", "school", false, "2026-03-03 09:00:00");
  const std::string d = add("d", "personal", false, "2026-03-04 09:00:00");

  // None of these three calls names an existing item, and none may throw: unlike a toggle, a
  // delete of an unknown id is no error.
  todos_.DeleteTodoItems({});
  todos_.DeleteTodoItems({"nobody", "nothing"});
  todos_.DeleteTodoItem("nobody");
  EXPECT_EQ(rows("local_todos"), 4);

  todos_.DeleteTodoItem(d);
  // The unknown id in the set does not stop the delete of a.
  todos_.DeleteTodoItems({a, "nobody"});
  EXPECT_EQ(titles("all", "all"), (std::vector<std::string>{"c", "b"}));

  // A delete that fails half-way leaves every item in place and reports the store's error.
  store().with([&](core::Connection& conn) {
    // The id is joined into the script because SQLite allows no bound parameters inside a trigger.
    conn.execScript("CREATE TRIGGER keep_c BEFORE DELETE ON local_todos WHEN old.id = '" + c +
                    "' BEGIN SELECT RAISE(ABORT, 'kept'); END");
  });
  // b comes before c on purpose: its delete has already run when the trigger aborts the one for c,
  // so finding b again afterwards proves the rollback.
  EXPECT_EQ(errorOf([&] { todos_.DeleteTodoItems({b, c}); }), "kept");
  EXPECT_EQ(titles("all", "all"), (std::vector<std::string>{"c", "b"}));
}

TEST_F(TodoTest, WithoutTheStoreReadsAreEmptyAndWritesFail) {
  core::SecureStore no_store;
  // A key is present, so the failures below come from the missing store and not from the
  // encryption.
  no_store.publishCrypto(std::make_shared<const core::Crypto>(std::string(32, 'k')));
  const TodoList todos(no_store);
  EXPECT_EQ(base::dumpJson(todos.GetTodos("all", "all")), "[]");
  const std::function<void()> writes[] = {
      [&] { todos.SaveTodoItem("t", "", "personal", 0); },
      [&] { todos.SaveTodoItemWithChecklist("t", "", "school", "[]", 2); },
      [&] { todos.UpdateTodoChecklist("id", "[]"); },
      [&] { todos.ToggleTodoItem("id"); },
      [&] { todos.DeleteTodoItem("id"); },
      [&] { todos.DeleteTodoItems({"id"}); },
  };
  for (const auto& write : writes) EXPECT_EQ(errorOf(write), "local db not initialized");
  // errorOf gives "" when nothing is thrown; the empty list returns before the store is asked for.
  EXPECT_EQ(errorOf([&] { todos.DeleteTodoItems({}); }), "");  // nothing to do
}

TEST_F(TodoTest, WithoutAKeyNothingIsStoredInClear) {
  // Added while the key is still there, so that there is an encrypted checklist for the failing
  // update to leave alone.
  const std::string id = add("열쇠 전", "personal", false, "2026-03-01 09:00:00");
  const std::string before = raw(id, "checklist").value_or("");
  // Crypto built without a key replaces the fixture's own, while the store stays open; the writes
  // now get past require and fail at the encryption.
  secure_.publishCrypto(std::make_shared<const core::Crypto>());

  EXPECT_EQ(errorOf([&] { todos_.SaveTodoItem("비밀 할 일", "", "personal", 0); }), "local encryption key not available");
  EXPECT_EQ(errorOf([&] { todos_.SaveTodoItemWithChecklist("", "설명", "school", "", 2); }),
            "local encryption key not available");
  EXPECT_EQ(errorOf([&] { todos_.UpdateTodoChecklist(id, "[]"); }), "local encryption key not available");
  // Only the item from before is left: neither failing save inserted a row.
  EXPECT_EQ(rows("local_todos"), 1);
  // Compares the stored text itself, as the key to decrypt it is no longer published.
  EXPECT_EQ(raw(id, "checklist"), before);
}

}  // namespace
}  // namespace kestrowan::records
