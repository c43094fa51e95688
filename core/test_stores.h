#pragma once
// For tests: stores with the schema, filled with a few rows.
#include <filesystem>
#include <memory>
#include <string>

#include "core/schema.h"
#include "core/store.h"

namespace kestrowan::core::test_support {

inline std::unique_ptr<Store> openWithSchema(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  auto store = Store::open(path);
  store->with([](Connection& c) {
    applyConnectionPragmas(c);
    createSchema(c);
    addStartupColumns(c);
    c.exec(kAppSettingsTableSql);
  });
  return store;
}

inline void addStudents(Store& store, int count, const std::string& prefix = "s") {
  store.with([&](Connection& c) {
    Transaction tx(c);
    Statement stmt = c.prepare(
        "INSERT INTO local_students (id, student_number, name, grade, class_num, parent_phone, parent_phone2) "
        "VALUES (?, ?, ?, 3, 2, '', '')");
    for (int i = 1; i <= count; ++i) {
      stmt.bindAll(prefix + std::to_string(i), i, "학생" + std::to_string(i));
      stmt.run();
      stmt.reset();
    }
    tx.commit();
  });
}

inline int64_t countRows(Store& store, const std::string& table) {
  return store.with([&](Connection& c) {
    Statement stmt = c.prepare("SELECT COUNT(*) FROM " + table);
    stmt.step();
    return stmt.integer(0);
  });
}

inline int64_t countRows(const std::filesystem::path& path, const std::string& table) {
  auto store = Store::open(path);
  return countRows(*store, table);
}

// The first value a pragma (or any one-row query) gives, as text; "(none)" without a row.
inline std::string pragmaText(Store& store, const std::string& pragma) {
  return store.with([&](Connection& c) {
    Statement stmt = c.prepare(pragma);
    return stmt.step() ? stmt.text(0) : std::string("(none)");
  });
}

// The file may not grow by a single page from now on: SQLite reports SQLITE_FULL as on a full disk.
inline void fillTheDisk(Store& store) {
  store.with([](Connection& c) {
    Statement pages = c.prepare("PRAGMA page_count");
    pages.step();
    Statement cap = c.prepare("PRAGMA max_page_count = " + std::to_string(pages.integer(0)));
    cap.step();
  });
}

// A closed store file with `students` students and, when asked, one todo.
inline void makeStoreFile(const std::filesystem::path& path, int students, bool with_todo = false,
                          const std::string& prefix = "s") {
  auto store = openWithSchema(path);
  addStudents(*store, students, prefix);
  if (with_todo) {
    store->with([](Connection& c) {
      c.exec("INSERT INTO local_todos (id, title, description, scope) VALUES ('t1', 'x', 'y', 'school')");
    });
  }
}

// One row in every table of the schema batch: "1" in each column that needs a value.
inline void fillEveryTable(Store& store) {
  store.with([](Connection& c) {
    for (const auto table : kSchemaTables) {
      Statement info = c.prepare("SELECT name, \"notnull\", dflt_value IS NULL, pk, type FROM pragma_table_info(?)");
      info.bindAll(table);
      std::string columns;
      std::string marks;
      while (info.step()) {
        const bool needs = (info.integer(1) != 0 && info.integer(2) != 0) ||
                           (info.integer(3) != 0 && info.text(4) != "INTEGER");
        if (!needs) continue;
        columns += (columns.empty() ? "" : ", ") + info.text(0);
        marks += marks.empty() ? "'1'" : ", '1'";
      }
      c.exec("INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + marks + ")");
    }
  });
}

}  // namespace kestrowan::core::test_support
