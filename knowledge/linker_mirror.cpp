/*
 * Turns the page's JSON list of links into rows of local_linkers and reads those rows back as
 * Bookmarks. A sync parses and checks the complete list first, and only then deletes and reinserts
 * inside one transaction, so bad input never reaches the table. Failures of a sync leave as
 * core::OpError, while a read swallows store failures and returns what it has. The column order is
 * shared by the insert, the select and readRow, and follows the field order of Bookmark.
 */
#include "knowledge/linker_mirror.h"

#include "core/op_error.h"
#include "core/store_failure.h"
#include "knowledge/knowledge_mirror.h"

namespace kestrowan::knowledge {
namespace {

// Gives texts such as "link 0: is_shared is not a boolean"; the index counts from zero.
std::string linkError(size_t index, std::string_view key, std::string_view wanted) {
  return "link " + std::to_string(index) + ": " + std::string(key) + " is not " + std::string(wanted);
}

// Folds an absent key and a JSON null into nullptr, so the typed readers below need one test for
// both. The pointer refers into the object and lives no longer than it.
const base::Json* member(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string textMember(const base::Json& object, const char* key, size_t index) {
  const auto* m = member(object, key);
  if (!m) return "";
  if (!m->is_string()) throw core::OpError(linkError(index, key, "a text"));
  return m->get<std::string>();
}

bool boolMember(const base::Json& object, const char* key, size_t index) {
  const auto* m = member(object, key);
  if (!m) return false;
  if (!m->is_boolean()) throw core::OpError(linkError(index, key, "a boolean"));
  return m->get<bool>();
}

// A fraction such as 1.5 is refused, not cut to 1.
int64_t integerMember(const base::Json& object, const char* key, size_t index) {
  const auto* m = member(object, key);
  if (!m) return 0;
  if (!m->is_number_integer()) throw core::OpError(linkError(index, key, "an integer"));
  return m->get<int64_t>();
}

// Columns are taken by position: a change to the select in GetLocalLinkers must be matched here.
Bookmark readRow(const core::Statement& row) {
  // Only a stored 1 is true: a row written by other means may hold any integer.
  const auto flag = [&](int column) { return row.integer(column) == 1; };
  return Bookmark{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), flag(5),
                  flag(6),     flag(7),     row.text(8), flag(9),     row.integer(10)};
}

}  // namespace

std::vector<Bookmark> parseBookmarks(std::string_view links_json) {
  base::Json list;
  try {
    list = base::parseJsonOrThrow(links_json);
  } catch (const std::exception& e) {
    throw core::OpError(base::parserErrorText(e));
  }
  std::vector<Bookmark> links;
  // The text "null" counts as an empty list, so syncing it clears the mirror.
  if (list.is_null()) return links;
  if (!list.is_array()) throw core::OpError("expected a JSON array of links");
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& o = list[i];
    // A null entry still yields a Bookmark, with default values, instead of being skipped.
    if (o.is_null()) {
      links.emplace_back();
      continue;
    }
    if (!o.is_object()) throw core::OpError("link " + std::to_string(i) + " is not an object");
    // Braced initialisers run left to right, so with several bad members the error names the first
    // in field order.
    links.push_back(Bookmark{textMember(o, "id", i), textMember(o, "title", i), textMember(o, "url", i),
                             textMember(o, "student_url", i), textMember(o, "category", i),
                             boolMember(o, "is_shared", i), boolMember(o, "share_teachers", i),
                             boolMember(o, "share_class", i), textMember(o, "target_ids", i),
                             boolMember(o, "is_own", i), integerMember(o, "sort_order", i)});
  }
  return links;
}

void LinkerMirror::SyncLinkers(const std::string& linkersJSON) {
  const auto store = secure_.store();
  if (!store) throw core::OpError(kLocalDBNotInit);
  // Parsed before the store is entered: a throw here leaves the old rows untouched.
  const auto links = parseBookmarks(linkersJSON);
  try {
    store->with([&](core::Connection& c) {
      // Leaving the block by an exception before the commit undoes the delete and the inserts so
      // far.
      core::Transaction tx(c);
      c.exec("DELETE FROM local_linkers");
      auto insert = c.prepare(
          "INSERT INTO local_linkers (id, title, url, student_url, category, is_shared, share_teachers, share_class, "
          "target_ids, is_own, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const auto& l : links) {
        insert.bindAll(l.id, l.title, l.url, l.student_url, l.category, l.is_shared, l.share_teachers, l.share_class,
                       l.target_ids, l.is_own, l.sort_order);
        insert.run();
        // The one prepared statement serves every link and must be reset before its next run.
        insert.reset();
      }
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

std::vector<Bookmark> LinkerMirror::GetLocalLinkers() const {
  std::vector<Bookmark> out;
  const auto store = secure_.store();
  if (!store) return out;
  try {
    store->with([&](core::Connection& c) {
      // Links with equal sort_order come in no promised order.
      auto rows = c.prepare(
          "SELECT id, title, url, student_url, category, is_shared, share_teachers, share_class, target_ids, is_own, "
          "sort_order FROM local_linkers ORDER BY sort_order ASC");
      for (;;) {
        // A failure while stepping ends the read but keeps the rows already collected; one from
        // preparing the query goes to the outer handler instead.
        try {
          if (!rows.step()) break;
          out.push_back(readRow(rows));
        } catch (const core::StoreError&) {
          break;
        }
      }
    });
  } catch (const core::StoreError&) {
    out.clear();
  }
  return out;
}

}  // namespace kestrowan::knowledge
