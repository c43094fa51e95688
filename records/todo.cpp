#include "records/todo.h"

#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_messages.h"
#include "records/field_encryption.h"
#include "records/store_write.h"

namespace kestrowan::records {
namespace {

// What a toggle of an id that no row has reports; the page only logs it.
constexpr char kNoRows[] = "sql: no rows in result set";
// Encrypted and stored like any other checklist, so an item added without sub-steps reads back as
// "[]", while a row whose checklist is NULL reads back as "".
constexpr char kEmptyChecklist[] = "[]";

bool scopeMatches(const std::string& filter, const TodoItem& item) {
  return filter == kTodoFilterAll || filter == item.scope;
}

bool statusMatches(const std::string& filter, const TodoItem& item) {
  if (filter == kTodoFilterAll) return true;
  if (filter == kTodoStatusCompleted) return item.is_completed;
  if (filter == kTodoStatusActive) return !item.is_completed;
  // An unknown status, the empty one included, matches nothing, so GetTodos answers null for it
  // instead of the full list.
  return false;
}

}  // namespace

std::string checklistText(const std::vector<ChecklistItem>& items) {
  base::Json list = base::Json::array();
  for (const auto& item : items) list.push_back(item);
  return base::dumpJson(list);
}

base::Json TodoList::GetTodos(const std::string& scope_filter, const std::string& status_filter) const {
  const auto handle = secure_.get();
  if (!handle) return base::Json::array();
  std::vector<TodoItem> items;
  try {
    handle.store->with([&](core::Connection& c) {
      // Same-second items have no defined order; the later insert comes first.
      core::Statement stmt = c.prepare(
          "SELECT id, title, description, scope, priority, is_completed, due_date, created_at, checklist "
          "FROM local_todos ORDER BY created_at DESC, rowid DESC");
      while (stmt.step()) {
        bool unreadable = false;
        // Columns 6 and 8, due_date and checklist, are not checked because they may be NULL; a
        // NULL in one of the others drops the row.
        for (const int column : {0, 1, 2, 3, 4, 5, 7}) unreadable = unreadable || stmt.isNull(column);
        // Only this row is skipped, so one bad creation time does not cost the rest of the list.
        if (unreadable || !base::parseTimestamp(stmt.text(7))) continue;
        TodoItem item;
        item.id = stmt.text(0);
        item.title = handle.crypto->Decrypt(stmt.text(1));
        item.description = handle.crypto->Decrypt(stmt.text(2));
        item.scope = stmt.text(3);
        item.priority = stmt.integer(4);
        // Exactly 1 means completed; a stored 7 reads as active, in line with the CASE in
        // ToggleTodoItem.
        item.is_completed = stmt.integer(5) == 1;
        item.due_date = stmt.text(6);
        item.created_at = base::sqliteToRfc3339(stmt.text(7));
        item.checklist = handle.crypto->Decrypt(stmt.text(8));
        items.push_back(std::move(item));
      }
    });
  } catch (const core::StoreError&) {
    // Rows already read before the failure are dropped too, so a partial list is never returned.
    return base::Json::array();
  }

  base::Json listed = base::Json::array();
  for (const auto& item : items) {
    if (scopeMatches(scope_filter, item) && statusMatches(status_filter, item)) listed.push_back(item);
  }
  return listed.empty() ? base::Json(nullptr) : listed;
}

void TodoList::SaveTodoItem(const std::string& title, const std::string& description, const std::string& scope,
                            int64_t priority) const {
  SaveTodoItemWithChecklist(title, description, scope, kEmptyChecklist, priority);
}

void TodoList::SaveTodoItemWithChecklist(const std::string& title, const std::string& description,
                                         const std::string& scope, const std::string& checklist_json,
                                         int64_t priority) const {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  const std::string stored_title = encryptedField(*handle.crypto, title);
  const std::string stored_description = encryptedField(*handle.crypto, description);
  const std::string stored_checklist = encryptedField(*handle.crypto, checklist_json);
  const std::string id = base::newUuid();
  // created_at and due_date are not named here: the creation time is filled in by the table, and
  // the due date stays NULL.
  storeWrite(*handle.store, [&](core::Connection& c) {
    c.exec(
        "INSERT INTO local_todos (id, title, description, scope, priority, is_completed, checklist) "
        "VALUES (?, ?, ?, ?, ?, 0, ?)",
        id, stored_title, stored_description, scope, priority, stored_checklist);
  });
}

void TodoList::UpdateTodoChecklist(const std::string& id, const std::string& checklist_json) const {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  const std::string stored = encryptedField(*handle.crypto, checklist_json);
  storeWrite(*handle.store,
             [&](core::Connection& c) { c.exec("UPDATE local_todos SET checklist = ? WHERE id = ?", stored, id); });
}

void TodoList::ToggleTodoItem(const std::string& id) const {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  int changed = 0;
  storeWrite(*handle.store, [&](core::Connection& c) {
    // The new value is worked out inside the UPDATE, not read first and written later, so two
    // toggles at the same moment cannot both start from the same old value.
    changed = c.exec(
        "UPDATE local_todos SET is_completed = CASE WHEN is_completed = 1 THEN 0 ELSE 1 END WHERE id = ?", id);
  });
  // An UPDATE that matches no row is not an error to the store, so the row count has to be checked
  // here.
  if (changed == 0) throw core::OpError(kNoRows);
}

void TodoList::DeleteTodoItem(const std::string& id) const {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  storeWrite(*handle.store, [&](core::Connection& c) { c.exec("DELETE FROM local_todos WHERE id = ?", id); });
}

void TodoList::DeleteTodoItems(const std::vector<std::string>& ids) const {
  // Comes before require, so an empty list succeeds even without a store.
  if (ids.empty()) return;
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  storeWrite(*handle.store, [&](core::Connection& c) {
    // If a delete throws, commit is not reached and the earlier deletes of this call are undone.
    core::Transaction tx(c);
    core::Statement stmt = c.prepare("DELETE FROM local_todos WHERE id = ?");
    for (const auto& id : ids) {
      stmt.bindAll(id);
      stmt.run();
      // SQLite does not accept new bindings on a statement that has run until it is reset.
      stmt.reset();
    }
    tx.commit();
  });
}

}  // namespace kestrowan::records
