#pragma once
// The teacher's todo list: items with a checklist of sub-steps, title, description and checklist
// kept encrypted. Items come from the todo page and from the knowledge base's todo extraction,
// which calls SaveTodoItemWithChecklist directly.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

inline constexpr char kScopePersonal[] = "personal";
inline constexpr char kScopeSchool[] = "school";
inline constexpr char kTodoFilterAll[] = "all";
inline constexpr char kTodoStatusActive[] = "active";
inline constexpr char kTodoStatusCompleted[] = "completed";

// One sub-step; keys in this order: text, done.
struct ChecklistItem {
  std::string text;
  bool done = false;
};
KESTROWAN_RECORD(ChecklistItem, text, done)
// The checklist text a todo stores: a JSON array of the items.
std::string checklistText(const std::vector<ChecklistItem>& items);

struct TodoItem {
  std::string id;
  std::string title;
  std::string description;
  std::string scope;
  int64_t priority = 0;
  bool is_completed = false;
  std::string due_date;    // left out of the JSON when empty
  std::string created_at;  // RFC 3339, UTC
  std::string checklist;   // JSON text as stored; "" when none was stored
};
KESTROWAN_RECORD(TodoItem, id, title, description, scope, priority, is_completed, (due_date, omitted), created_at,
                 checklist)

class TodoList {
 public:
  explicit TodoList(const core::SecureStore& secure) : secure_(secure) {}

  // Newest first, filtered by scope ("all" or a scope) and status ("all", "active", "completed").
  // An empty array without a store or when the query fails; JSON null when nothing matches.
  base::Json GetTodos(const std::string& scope_filter, const std::string& status_filter) const;

  // Returned errors (core::OpError): no store, a failing Encrypt (nothing is stored), the store's.
  void SaveTodoItem(const std::string& title, const std::string& description, const std::string& scope,
                    int64_t priority) const;
  // The checklist text is stored as given, JSON or not.
  void SaveTodoItemWithChecklist(const std::string& title, const std::string& description, const std::string& scope,
                                 const std::string& checklist_json, int64_t priority) const;
  // An unknown id changes nothing and is no error.
  void UpdateTodoChecklist(const std::string& id, const std::string& checklist_json) const;
  // Flips the completion flag in one statement; an unknown id fails with the no-rows error.
  void ToggleTodoItem(const std::string& id) const;
  void DeleteTodoItem(const std::string& id) const;
  // One transaction: every id goes, or none does.
  void DeleteTodoItems(const std::vector<std::string>& ids) const;

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
