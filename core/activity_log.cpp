/*
 * Adds, lists and clears the rows of local_activity_log in the local store. Adding is best effort:
 * with no store it does nothing, and an exception ends up in write_failure_ instead of reaching
 * the caller. Listing and clearing ask for the store through require() and pass a StoreError on as
 * an OpError.
 */
#include "core/activity_log.h"

#include "base/json.h"
#include "base/time_format.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"

namespace kestrowan::core {

void ActivityLog::logActivity(const std::string& action, const std::string& resource_type,
                              const std::string& resource_id, const std::string& detail) const {
  auto store = secure_.store();
  if (!store) return;
  try {
    store->with([&](Connection& c) {
      c.exec("INSERT INTO local_activity_log (action, resource_type, resource_id, detail) VALUES (?, ?, ?, ?)", action,
             resource_type, resource_id, detail);
    });
    write_failure_.succeeded();
  } catch (const std::exception& e) {
    // The roster or class operation that logs never fails because of its log entry.
    write_failure_.failed(e.what());
  }
}

void ActivityLog::LogActivity(const std::string& action, const std::string& resource_type,
                              const std::string& resource_id, const std::string& detail) const {
  logActivity(action, resource_type, resource_id, detail);
}

std::string ActivityLog::GetActivityLog(int limit) const {
  // A limit out of range falls back to the default, not to the nearest bound: 2000 is kept, but
  // 2001 gives 200.
  if (limit <= 0 || limit > kActivityLogMaxLimit) limit = kActivityLogDefaultLimit;
  auto store = secure_.require(kLocalDbUninitialized).store;
  // Starts as an array so that an empty table gives "[]".
  base::Json entries = base::Json::array();
  try {
    store->with([&](Connection& c) {
      auto stmt = c.prepare(
          "SELECT id, action, resource_type, resource_id, detail, created_at FROM local_activity_log "
          "ORDER BY id DESC LIMIT ?");
      stmt.bind(1, limit);
      while (stmt.step()) {
        // A skipped row still counts towards LIMIT.
        if (stmt.isNull(0)) continue;
        ActivityEntry e;
        // Column numbers follow the SELECT list, not the order of these fields, so a change to the
        // query means renumbering here.
        e.action = stmt.text(1);
        e.created_at = base::sqliteToRfc3339(stmt.text(5));
        e.detail = stmt.text(4);
        e.id = stmt.integer(0);
        e.resource_id = stmt.text(3);
        e.resource_type = stmt.text(2);
        entries.push_back(e);
      }
    });
  } catch (const StoreError& e) {
    throw OpError(storeFailureText(e));
  }
  return base::dumpJson(entries);
}

void ActivityLog::ClearActivityLog() const {
  auto store = secure_.require(kLocalDbUninitialized).store;
  try {
    store->with([](Connection& c) { c.exec("DELETE FROM local_activity_log"); });
  } catch (const StoreError& e) {
    throw OpError(storeFailureText(e));
  }
}

}  // namespace kestrowan::core
