#include "core/secure_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/crypto_key.h"
#include "core/schema.h"
#include "core/store_messages.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

using test_support::countRows;

std::set<std::string> names(Store& store, const std::string& type) {
  return store.with([&](Connection& c) {
    std::set<std::string> out;
    Statement stmt = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
    stmt.bindAll(type);
    while (stmt.step()) out.insert(stmt.text(0));
    return out;
  });
}

// Every table's columns with type, constraints and default, in order, and the schema's SQL.
std::string describe(Store& store) {
  return store.with([](Connection& c) {
    std::string out;
    Statement tables = c.prepare("SELECT name, sql FROM sqlite_master ORDER BY name");
    while (tables.step()) {
      out += tables.text(0) + ": " + tables.text(1) + "\n";
      Statement cols = c.prepare(
          "SELECT name, type, \"notnull\", ifnull(dflt_value, 'NULL'), pk FROM pragma_table_info(?)");
      cols.bindAll(tables.text(0));
      while (cols.step()) {
        out += "  " + cols.text(0) + " " + cols.text(1) + " " + cols.text(2) + " " + cols.text(3) + " " +
               cols.text(4) + "\n";
      }
    }
    return out;
  });
}

std::vector<std::string> columns(Store& store, const std::string& table) {
  return store.with([&](Connection& c) {
    std::vector<std::string> out;
    Statement stmt = c.prepare("SELECT name FROM pragma_table_info(?)");
    stmt.bindAll(table);
    while (stmt.step()) out.push_back(stmt.text(0));
    return out;
  });
}

class SecureDbTest : public test_support::TempProfile {
 protected:
  StorePaths paths() const { return makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan"); }

  std::shared_ptr<Store> start(SecureStore& secure) {
    EXPECT_EQ(InitCryptoKey(secure), std::nullopt);
    const auto error = initSecureDB(secure, paths());
    EXPECT_EQ(error, std::nullopt) << *error;
    return secure.store();
  }
};

TEST_F(SecureDbTest, NewStoreHasTheWholeSchema) {
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  EXPECT_TRUE(std::filesystem::exists(root() / "appdata" / "Kestrowan" / "secure_local.db"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "home" / ".kestrowan"));

  const std::set<std::string> tables(kSchemaTables.begin(), kSchemaTables.end());
  const std::set<std::string> indexes(kSchemaIndexes.begin(), kSchemaIndexes.end());
  EXPECT_EQ(names(*store, "table"), tables);
  EXPECT_EQ(names(*store, "index"), indexes);

  using V = std::vector<std::string>;
  EXPECT_EQ(columns(*store, "local_attendance"),
            (V{"id", "student_id", "date", "absence_type", "remark", "created_at", "counted_days", "has_app",
               "has_report", "has_abs_report"}));
  EXPECT_EQ(columns(*store, "local_todos").back(), "checklist");
  EXPECT_EQ(columns(*store, "local_students"),
            (V{"id", "student_number", "name", "grade", "class_num", "gender", "parent_phone", "parent_phone2",
               "parent_consent_code", "is_active", "updated_at"}));
  EXPECT_EQ(columns(*store, "local_students_backup").back(), "parent_consent_code");
  EXPECT_EQ(columns(*store, "local_curriculum")[5], "grade");

  store->with([](Connection& c) {
    Statement mode = c.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    // Declared references are not enforced.
    EXPECT_NO_THROW(c.exec("INSERT INTO local_curriculum_standards (achievement_code, version_id, subject, "
                           "grade_band, content) VALUES ('a', 'no-such-version', 's', 'g', 'c')"));
    // Uniqueness the Parts rely on.
    c.exec("INSERT INTO local_derezor_classes (id, grade, class_num, school_year) VALUES ('2025_3_2', 3, 2, 2025)");
    EXPECT_THROW(c.exec("INSERT INTO local_derezor_classes (id, grade, class_num, school_year) "
                        "VALUES ('other', 3, 2, 2025)"),
                 StoreError);
  });
}

TEST_F(SecureDbTest, SecondStartChangesNothing) {
  std::string before;
  {
    SecureStore secure;
    auto store = start(secure);
    store->with([](Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, parent_phone, parent_phone2, "
             "updated_at) VALUES ('s1', 1, '가', 1, 1, '010-1234-5678', '', '2000-01-01 00:00:00')");
    });
    test_support::addStudents(*store, 3, "x");
  }
  {
    SecureStore secure;
    auto store = start(secure);
    before = describe(*store);
    before += store->with([](Connection& c) {
      Statement stmt = c.prepare("SELECT group_concat(id || parent_phone || updated_at, '|') FROM local_students");
      stmt.step();
      return stmt.text(0);
    });
  }
  SecureStore secure;
  auto store = start(secure);
  std::string after = describe(*store);
  after += store->with([](Connection& c) {
    Statement stmt = c.prepare("SELECT group_concat(id || parent_phone || updated_at, '|') FROM local_students");
    stmt.step();
    return stmt.text(0);
  });
  EXPECT_EQ(before, after);
}

TEST_F(SecureDbTest, OlderStoreGainsTheAddedColumnsLastWithTheirDefaults) {
  const auto file = paths().store_file;
  std::filesystem::create_directories(file.parent_path());
  {
    auto old = Store::open(file);
    old->with([](Connection& c) {
      c.execScript(
          "CREATE TABLE local_attendance (id TEXT PRIMARY KEY, student_id TEXT NOT NULL, date TEXT NOT NULL, "
          "absence_type TEXT NOT NULL, remark TEXT DEFAULT '', created_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
          "CREATE TABLE local_students (id VARCHAR(255) PRIMARY KEY, student_number INTEGER NOT NULL, "
          "name VARCHAR(255) NOT NULL, grade INTEGER NOT NULL, class_num INTEGER NOT NULL, gender VARCHAR(10), "
          "parent_phone VARCHAR(50), parent_phone2 VARCHAR(50), is_active BOOLEAN DEFAULT 1, "
          "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
          "INSERT INTO local_attendance (id, student_id, date, absence_type) VALUES ('a1', 's1', 'd', 't');"
          "INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('s1', 1, 'n', 1, 1);");
    });
  }
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  EXPECT_EQ(columns(*store, "local_students").back(), "parent_consent_code");
  store->with([](Connection& c) {
    Statement stmt =
        c.prepare("SELECT counted_days, has_app, has_report, has_abs_report FROM local_attendance WHERE id = 'a1'");
    ASSERT_TRUE(stmt.step());
    EXPECT_DOUBLE_EQ(stmt.real(0), 1.0);
    EXPECT_EQ(stmt.integer(1) + stmt.integer(2) + stmt.integer(3), 0);
  });
  EXPECT_EQ(countRows(*store, "local_students"), 1);  // an old store with students is never replaced
}

TEST_F(SecureDbTest, StartWithMissingValidAndCorruptStore) {
  // Missing: created.
  { SecureStore secure; ASSERT_TRUE(start(secure)); }
  // Valid: opened as it is.
  {
    SecureStore secure;
    auto store = start(secure);
    test_support::addStudents(*store, 2);
  }
  { SecureStore secure; EXPECT_EQ(countRows(*start(secure), "local_students"), 2); }

  // Corrupt, with nothing to restore from: an error, no store, and the file left alone.
  const auto file = paths().store_file;
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
  const std::string garbage(4096, 'Z');
  std::ofstream(file, std::ios::binary) << garbage;
  SecureStore secure;
  ASSERT_EQ(InitCryptoKey(secure), std::nullopt);
  const auto error = initSecureDB(secure, paths());
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("not a database"), std::string::npos) << *error;
  EXPECT_FALSE(secure.store());
  EXPECT_THROW(secure.require(kLocalDbNotInitialized), std::runtime_error);
  EXPECT_EQ(std::filesystem::file_size(file), garbage.size());
}

}  // namespace
}  // namespace kestrowan::core
